# Test programs of the Windows build run under Wine, in a prefix of the build
# tree's own (build/windows/wineprefix), so that a run neither uses nor changes
# the user's ~/.wine. The prefix is made on first use, which takes about 15 s,
# and kept for the runs after it.
#
# Every test that runs a program under Wine requires the fixture "wine": its
# set-up makes the prefix, its clean-up waits for the prefix's wineserver to
# end, so that no Wine process outlives ctest.

set(SONOLOG_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
find_program(SONOLOG_WINESERVER NAMES wineserver wineserver64
  PATHS /usr/bin /usr/lib/wine /usr/lib/wine64 NO_DEFAULT_PATH REQUIRED)

# No debug channels, and no offer to install Mono and Gecko into a new prefix:
# the programs need neither, and the offer waits for a click.
set(SONOLOG_WINE_ENVIRONMENT
  WINEPREFIX=${SONOLOG_WINEPREFIX}
  WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml=)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_COMMAND} -E env ${SONOLOG_WINE_ENVIRONMENT} ${SONOLOG_WINE})

if(SONOLOG_TESTS)
  add_test(NAME wine-prefix
    COMMAND ${CMAKE_COMMAND} -DACTION=setup -DWINE=${SONOLOG_WINE} -DWINESERVER=${SONOLOG_WINESERVER}
      -DPREFIX=${SONOLOG_WINEPREFIX} -P ${PROJECT_SOURCE_DIR}/cmake/WinePrefix.cmake)
  add_test(NAME wine-stop
    COMMAND ${CMAKE_COMMAND} -DACTION=stop -DWINE=${SONOLOG_WINE} -DWINESERVER=${SONOLOG_WINESERVER}
      -DPREFIX=${SONOLOG_WINEPREFIX} -P ${PROJECT_SOURCE_DIR}/cmake/WinePrefix.cmake)
  set_tests_properties(wine-prefix PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine-stop PROPERTIES FIXTURES_CLEANUP wine)
endif()
