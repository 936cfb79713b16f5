cmake_minimum_required(VERSION 3.25)
# Fails when a program built into the program folder is not named where the README
# lists that folder, or is not built by the start script.
#   cmake -DSCRIPT=<start script> -DREADME=<README.md> -DPROGRAMS="<target>=<file name>;..." -P CheckStartScript.cmake
file(READ ${SCRIPT} script)
string(REGEX MATCH "--target[^\n]*" built_line "${script}")
string(REPLACE "--target" "" built_line "${built_line}")
separate_arguments(built UNIX_COMMAND "${built_line}")

file(READ ${README} readme)
string(REGEX MATCH "The programs are built into one folder[^\n]*(\n[^\n]+)*" listing "${readme}")
string(REGEX MATCHALL "`[^`]+`" named "${listing}")

set(faults "")
foreach(program IN LISTS PROGRAMS)
  string(REPLACE "=" ";" pair "${program}")
  list(GET pair 0 target)
  list(GET pair 1 name)
  if(NOT "`${name}`" IN_LIST named)
    list(APPEND faults "the README does not list ${name} in the program folder")
  endif()
  if(NOT target IN_LIST built)
    list(APPEND faults "the start script does not build ${name} (target ${target})")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The README and the start script differ from the build:\n  ${text}")
endif()
