# What `cmake --install` puts in place, the CMake package, the pkg-config file
# and the Debian package. Only the shared runtime is installed.
include(CMakePackageConfigHelpers)

# Sonolog::sonolog: what the umbrella header <sonolog/sonolog.h> declares. The
# PostgreSQL provider, the sound server's driver and the SDL window host are
# parts of their own, so that an application that links this pulls in none of
# their client libraries.
set(SONOLOG_UMBRELLA_PARTS recorder dbrecorder meter sonolog_engine db_sqlite db_memory db controls gfx mm app rtl)
add_library(sonolog_sdk INTERFACE)
set_target_properties(sonolog_sdk PROPERTIES EXPORT_NAME sonolog)
target_include_directories(sonolog_sdk INTERFACE
  $<BUILD_INTERFACE:${SONOLOG_INCLUDE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(sonolog_sdk INTERFACE ${SONOLOG_UMBRELLA_PARTS})
add_library(Sonolog::sonolog ALIAS sonolog_sdk)
install(TARGETS sonolog_sdk EXPORT SonologTargets)

# The headers, in the project's layout below include/sonolog/, and the
# umbrella header beside them; applications include them as
# <sonolog/recorder/Sonolog.h>. The headers internal to the runtime library's
# OS seam, to the wave functions, to the sound server's driver and to the SDL
# window host, and the seam's per-system folders, stay out: some need
# libpulse's headers, and nothing an application calls takes or returns what
# they declare.
install(FILES ${PROJECT_SOURCE_DIR}/include/sonolog/sonolog.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sonolog COMPONENT development)
foreach(folder platform recorder dbrecorder meter package toolkits)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sonolog COMPONENT development
    FILES_MATCHING PATTERN "*.h"
    PATTERN "tests" EXCLUDE
    PATTERN "OsSeam.h" EXCLUDE
    REGEX "/platform/rtl/(posix|win32)$" EXCLUDE
    PATTERN "WaveHandles.h" EXCLUDE
    PATTERN "PulseConnection.h" EXCLUDE
    PATTERN "PulseDevices.h" EXCLUDE
    PATTERN "PulseModule.h" EXCLUDE
    PATTERN "X11LostWakeups.h" EXCLUDE)
endforeach()

install(EXPORT SonologTargets NAMESPACE Sonolog::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sonolog COMPONENT development)
# The toolkits' adapters, each its own export set, loaded by the package
# only for the components asked for (COMPONENTS glib qt).
install(EXPORT SonologGlibTargets NAMESPACE Sonolog::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sonolog COMPONENT development)
install(EXPORT SonologQtTargets NAMESPACE Sonolog::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sonolog COMPONENT development)
install(EXPORT SonologGtkTargets NAMESPACE Sonolog::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sonolog COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/SonologConfig.cmake.in
  ${PROJECT_BINARY_DIR}/SonologConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sonolog)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/SonologConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/SonologConfig.cmake ${PROJECT_BINARY_DIR}/SonologConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sonolog COMPONENT development)

# sonolog.pc names its prefix relative to its own folder, so that an installed
# tree can be moved (and installed with --prefix elsewhere than configured).
file(RELATIVE_PATH SONOLOG_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" SONOLOG_PC_TO_PREFIX "${SONOLOG_PC_TO_PREFIX}")
set(SONOLOG_PC_LIBS "")
foreach(part ${SONOLOG_UMBRELLA_PARTS})
  get_target_property(file ${part} OUTPUT_NAME)
  string(APPEND SONOLOG_PC_LIBS " -l${file}")
endforeach()
string(STRIP "${SONOLOG_PC_LIBS}" SONOLOG_PC_LIBS)
configure_file(${PROJECT_SOURCE_DIR}/cmake/sonolog.pc.in ${PROJECT_BINARY_DIR}/sonolog.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/sonolog.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
foreach(toolkit glib qt gtk)
  set(SONOLOG_TOOLKIT ${toolkit})
  if(toolkit STREQUAL "glib")
    set(SONOLOG_TOOLKIT_NAME GLib)
    set(SONOLOG_TOOLKIT_REQUIRES glib-2.0)
  elseif(toolkit STREQUAL "gtk")
    set(SONOLOG_TOOLKIT_NAME "GTK 4")
    set(SONOLOG_TOOLKIT_REQUIRES gtk4)
  else()
    set(SONOLOG_TOOLKIT_NAME Qt)
    set(SONOLOG_TOOLKIT_REQUIRES "Qt6Core Qt6Widgets")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/sonolog-toolkit.pc.in ${PROJECT_BINARY_DIR}/sonolog-${toolkit}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/sonolog-${toolkit}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endforeach()

# The guide and the examples.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.svg")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  COMPONENT documentation)

# The Debian package: `cpack -G DEB` in the build tree.
set(CPACK_PACKAGE_NAME sonolog)
set(CPACK_PACKAGE_VENDOR "Sonolog")
set(CPACK_PACKAGE_CONTACT "Sonolog developers <sonolog@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sound recorder, data-aware recorder and level meter components")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The dependencies come from the libraries' own (dpkg-shlibdeps); our own
# libraries are found in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
include(CPack)
