# cmake -DACTION=setup|stop -DWINE=... -DWINESERVER=... -DPREFIX=... -P WinePrefix.cmake
#
# setup: makes the Wine prefix PREFIX unless it is there already, and starts
# its wineserver to stay for the run. A server that starts with a program and
# ends after it costs some 4 s per program (the services of the prefix start
# and stop with it); a server that stays runs each program in about 0.15 s.
# stop: ends the prefix's server, with every Wine process of the run, and
# waits until it is gone (wineserver -w). The prefix is the build tree's own,
# so nothing else runs in it.

set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")

if(ACTION STREQUAL "setup")
  # system.reg is the last file a new prefix gets; a prefix without it was
  # interrupted while it was made and is made again.
  if(NOT EXISTS ${PREFIX}/system.reg)
    file(REMOVE_RECURSE ${PREFIX})
    execute_process(COMMAND ${WINE} wineboot --init RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "wineboot --init in ${PREFIX} failed: ${result}")
    endif()
    execute_process(COMMAND ${WINESERVER} -w)
    if(NOT EXISTS ${PREFIX}/system.reg)
      message(FATAL_ERROR "wineboot left no registry in ${PREFIX}")
    endif()
  endif()
  # wineserver -p stays in the foreground when it starts the server itself:
  # the shell leaves it behind, and with no pipe of ctest's open, so that
  # ctest does not wait for it. A server already running keeps running, and
  # the new one leaves at once.
  execute_process(COMMAND sh -c "\"$0\" -p >/dev/null 2>&1 </dev/null &" ${WINESERVER} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot start wineserver for ${PREFIX}: ${result}")
  endif()
  # The prefix's services (winedevice.exe) start with the first program and
  # stay with the server, holding that program's standard output: started by
  # a test, they would hold ctest's pipe open and ctest would wait for them.
  # A first program here starts them on /dev/null.
  execute_process(COMMAND ${WINE} cmd.exe /c exit
    INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "no program runs in ${PREFIX}: ${result}")
  endif()
elseif(ACTION STREQUAL "stop")
  execute_process(COMMAND ${WINESERVER} -k)
  execute_process(COMMAND ${WINESERVER} -w RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "wineserver -w failed: ${result}")
  endif()
else()
  message(FATAL_ERROR "ACTION must be setup or stop, not '${ACTION}'")
endif()
