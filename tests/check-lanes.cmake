# Fails unless every test of the build in BUILD carries exactly one lane label,
# so that no test drops out of every lane, or runs in two, unseen.
#   cmake -DBUILD=<build folder> -P check-lanes.cmake
cmake_minimum_required(VERSION 3.21)

# memcheck is the valgrind build's own lane (robustness/run-memcheck).
set(lanes unit window web package memcheck)

# The names of the tests that ctest lists, given the options after `result`.
function(tests_listed result)
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BUILD} -N ${ARGN} OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest could not list the tests of ${BUILD}")
  endif()
  string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" lines "${listing}")
  list(TRANSFORM lines REPLACE "^Test +#[0-9]+: " "")
  set(${result} ${lines} PARENT_SCOPE)
endfunction()

tests_listed(all)
set(problems)
set(in_a_lane)
foreach(lane IN LISTS lanes)
  tests_listed(in_lane -L "^${lane}$")
  foreach(test IN LISTS in_lane)
    if(test IN_LIST in_a_lane)
      list(APPEND problems "  ${test}: in two lanes, one of them ${lane}")
    endif()
  endforeach()
  list(APPEND in_a_lane ${in_lane})
endforeach()
foreach(test IN LISTS all)
  if(NOT test IN_LIST in_a_lane)
    list(APPEND problems "  ${test}: in no lane")
  endif()
endforeach()
if(problems)
  list(JOIN lanes ", " lane_names)
  list(JOIN problems "\n" problem_lines)
  message(FATAL_ERROR "each test takes exactly one of the labels ${lane_names}:\n${problem_lines}")
endif()
list(LENGTH all test_count)
message(STATUS "${test_count} tests, each in one lane")
