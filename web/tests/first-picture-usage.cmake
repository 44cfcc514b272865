# first_picture with no arguments prints its usage and exits 2 (a module whose
# main never runs exits 0 having printed nothing):
#   cmake -DNODE=node -DFIRST_PICTURE=first_picture.js -P first-picture-usage.cmake
execute_process(COMMAND ${NODE} ${FIRST_PICTURE} RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_VARIABLE output)
if(NOT status EQUAL 2 OR NOT error MATCHES "^usage: first_picture ")
  message(FATAL_ERROR "first_picture without arguments: status ${status}, stderr \"${error}\", stdout \"${output}\"")
endif()
