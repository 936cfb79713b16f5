# Each area is one library built from every source in its folder; adding a unit
# needs no edit here. A program's main.cpp is left out of its area's library.
function(labelcut_area target dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${dir})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    set(scope PUBLIC PARENT_SCOPE)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${dir})
    set(scope INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# One test binary per area, from every test source in its folder.
function(labelcut_tests target dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARGN} test_main)
  target_compile_definitions(${target} PRIVATE LABELCUT_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:halt_on_error=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
