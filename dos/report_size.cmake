# Script mode: prints how a linked .COM image uses its 64 KB segment.
# NM, ELF, NAME are given on the command line.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
foreach(name __code_end __file_end __bss_start __bss_end __image_end)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${name}\n" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "${ELF}: symbol ${name} missing")
  endif()
  math(EXPR ${name} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR code "${__code_end} - 256")
math(EXPR data "${__file_end} - ${__code_end}")
math(EXPR bss "${__bss_end} - ${__bss_start}")
math(EXPR stack "${__image_end} - ${__bss_end}")
math(EXPR free "65536 - ${__image_end}")
message(STATUS "${NAME}: code ${code}, fixed data ${data}, zeroed data ${bss}, "
               "stacks ${stack}; segment used ${__image_end} of 65536 (${free} free)")
