# GoogleTest and GoogleMock for a cross build, compiled from the sources that
# Debian's googletest package installs, under the names that find_package(GTest)
# gives on the build machine (GTest::gtest, GTest::gtest_main, GTest::gmock).

set(SONOLOG_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for the target")
if(NOT EXISTS ${SONOLOG_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${SONOLOG_GOOGLETEST_SOURCE}: install googletest (scripts/setup)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# Our warning options are for our code: GoogleTest builds with its own. The
# folder's options are copied when the subfolder is added, so they are
# cleared around it.
get_directory_property(sonolog_saved_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${SONOLOG_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${sonolog_saved_options}")

# GoogleTest 1.11 and later name them so itself; older sources do not.
foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
