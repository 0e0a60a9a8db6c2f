# Program folders (frame/, screen/, sound/, player/) build as static
# libraries for the software PC. They must also compile freestanding for
# the DOS build, so they take the same restrictions here: no exceptions,
# no RTTI, no runtime beyond what the seam gives.
function(add_program_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fno-rtti -Wconversion -Wno-sign-conversion)
endfunction()
