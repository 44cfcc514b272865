# twin_tool_step(OUTPUT_VARIABLE NAME tool WRITES file... COMMAND command...)
#
# Sets OUTPUT_VARIABLE to a COMMAND for add_custom_command that runs COMMAND
# through cmake/run-tool.cmake: the step fails, naming the tool, unless the
# tool ends with status 0 having written every file WRITES names. Those are
# removed before the tool runs, so WRITES lists only files the tool makes
# anew, none that it reads. A tool that quietly writes nothing then stops the
# build where it ran, not a later step that reads its files.
include_guard(GLOBAL)

function(twin_tool_step output_variable)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME" "WRITES;COMMAND")
  if(NOT arg_NAME OR NOT arg_WRITES OR NOT arg_COMMAND)
    message(FATAL_ERROR "twin_tool_step needs NAME, WRITES and COMMAND")
  endif()
  # One argument for the script: a list's semicolons would split it.
  list(JOIN arg_WRITES "|" writes)
  set(${output_variable} COMMAND ${CMAKE_COMMAND} -DTOOL=${arg_NAME} -DWRITES=${writes} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run-tool.cmake --
                         ${arg_COMMAND} PARENT_SCOPE)
endfunction()
