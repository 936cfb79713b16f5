# Each area is one library built from every source in its folder and the folders
# below it, so adding a unit needs no edit here. Every folder that holds headers is
# on the include path, so units include each other by file name alone. A program's
# main.cpp is left out of its area's library, and so is every folder named after
# EXCLUDE (a library of its own).
function(labelcut_area target dir)
  cmake_parse_arguments(arg "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${dir}/*.h")
  list(REMOVE_ITEM sources "${dir}/main.cpp")
  foreach(sub IN LISTS arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${dir}/${sub}/")
    list(FILTER headers EXCLUDE REGEX "^${dir}/${sub}/")
  endforeach()
  set(include_dirs ${dir})
  foreach(header IN LISTS headers)
    get_filename_component(header_dir ${header} DIRECTORY)
    list(APPEND include_dirs ${header_dir})
  endforeach()
  list(REMOVE_DUPLICATES include_dirs)
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${include_dirs})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    set(scope PUBLIC PARENT_SCOPE)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${include_dirs})
    set(scope INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# One test binary per area, from every test source in its folder and below.
function(labelcut_tests target dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARGN} test_main)
  target_compile_definitions(${target} PRIVATE LABELCUT_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:halt_on_error=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
