# Installs the build BUILD under the prefix PREFIX, as `cmake --install` does, and checks
# that both programs are there whole: the programs and the splash beside them, and
# Dravik's data (cutter pictures, wizard texts) in the "System" folder of the data folder
# that the default-paths file in PREFIX names to the installed programs. No CMakeLists.txt
# under TESTS_DIR installs anything, so a build without tests installs the same.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} failed:\n${output}")
endif()

foreach(program tessora dravik splash.fp)
  if(NOT EXISTS "${PREFIX}/bin/${program}")
    message(SEND_ERROR "bin/${program} was not installed")
  endif()
endforeach()

set(default_paths "${PREFIX}/DefaultPaths.ini")
if(NOT EXISTS "${default_paths}")
  message(FATAL_ERROR "no default-paths file beside the installed program folder")
endif()
file(STRINGS "${default_paths}" lines)
set(data_folder "")
foreach(line IN LISTS lines)
  if(line MATCHES "^PdDir=(.*)$")
    string(STRIP "${CMAKE_MATCH_1}" data_folder)
  endif()
endforeach()
if(NOT data_folder STREQUAL "${PREFIX}/${DATA_DIR}")
  message(SEND_ERROR "the default-paths file names \"${data_folder}\" as the data folder, not ${PREFIX}/${DATA_DIR}")
endif()
foreach(data QVBottom.cmf QVTop.cmf QVWiztext.ini)
  if(NOT EXISTS "${data_folder}/System/${data}")
    message(SEND_ERROR "${data} is not in the installed data folder ${data_folder}/System")
  endif()
endforeach()

file(GLOB_RECURSE test_lists "${TESTS_DIR}/CMakeLists.txt")
foreach(lists IN LISTS test_lists)
  file(STRINGS "${lists}" rules REGEX "^[ \t]*install[ \t]*\\(")
  if(rules)
    message(SEND_ERROR "${lists} installs what a build without tests would not: ${rules}")
  endif()
endforeach()

# The programs of a sanitizer build are large.
file(REMOVE_RECURSE "${PREFIX}")
