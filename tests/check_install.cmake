# The installed tree runs on its own: install into a fresh prefix, make a
# simulated host with the installed hlvdsim (the machine installed with it),
# and run discovery with the installed hlvdhost, which loads the installed
# library and the stand-ins beside it.
set(prefix ${WORK}/prefix)
# The installed tools are what this checks: a shell that still exports the
# library's seams or hlvdhost's library choice must not point them elsewhere.
foreach(seam HLVD_SYSROOT HLVD_NO_SLEEP HLVD_FLASH_LIBRARY)
  unset(ENV{${seam}})
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/images)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
  OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
foreach(f lib/libhlvdflash.so bin/hlvdhost bin/hlvdsim lib/hlvdflash/sim/libhlvdkpl.so
        lib/hlvdflash/sim/libvmkmgmt.so lib/hlvdflash/sim/libhlvdsim.so share/hlvdflash/machines/default.json)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
foreach(f libhlvdkpl.so libvmkmgmt.so libhlvdsim.so)
  if(EXISTS ${prefix}/lib/${f})
    message(FATAL_ERROR "a stand-in installed among the host's libraries: lib/${f}")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${prefix}/bin/hlvdsim create ${WORK}/host)
if(NOT out MATCHES "from ${prefix}/bin/../share/hlvdflash/machines/default.json")
  message(FATAL_ERROR "the host was not made from the installed machine:\n${out}")
endif()
run(${prefix}/bin/hlvdsim make-ufi --generation 4 --version 11.1.183.30 -o ${WORK}/images/trelmont.ufi)
set(ENV{HLVD_SYSROOT} ${WORK}/host)
run(${prefix}/bin/hlvdhost --log ${WORK}/debug.log discover ${WORK}/discovery.xml ${WORK}/images)
if(NOT out MATCHES "discovery: 0 \\(Success\\)" OR NOT out MATCHES "upgrade trelmont.ufi")
  message(FATAL_ERROR "unexpected discovery:\n${out}")
endif()
file(READ ${WORK}/discovery.xml xml)
if(NOT xml MATCHES "<hl_rom_discovery")
  message(FATAL_ERROR "no discovery file")
endif()
