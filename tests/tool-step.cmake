# cmake/run-tool.cmake against tools that write their file, write nothing,
# leave an old file alone, or fail:  cmake -DWORK=FOLDER -P tool-step.cmake
set(run_tool ${CMAKE_CURRENT_LIST_DIR}/../cmake/run-tool.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(out ${WORK}/out.txt)

# CASE: a name; STATUS: 0 or not; EXPECT: a regular expression of the step's output; then the tool's command.
function(expect_step case status expect)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTOOL=the-tool -DWRITES=${out} -P ${run_tool} -- ${ARGN}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if((status EQUAL 0 AND NOT result EQUAL 0) OR (NOT status EQUAL 0 AND result EQUAL 0))
    message(FATAL_ERROR "${case}: status ${result}, expected ${status}: ${output}")
  endif()
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(NOT output MATCHES "${expect}")
    message(FATAL_ERROR "${case}: output does not match \"${expect}\": ${output}")
  endif()
endfunction()

expect_step(WritesItsFile 0 "^$" ${CMAKE_COMMAND} -E touch ${out})
expect_step(LeavesTheOldFile 1 "the-tool ended with status 0 but did not write .*out.txt" ${CMAKE_COMMAND} -E true)
file(REMOVE ${out})
expect_step(WritesNothing 1 "the-tool ended with status 0 but did not write .*out.txt" ${CMAKE_COMMAND} -E true)
expect_step(Fails 1 "the-tool failed \\(1\\)" ${CMAKE_COMMAND} -E false)
