# Runs ldbwrite on a list it must refuse: it has to fail and leave no file behind.
file(REMOVE ${OUT})
execute_process(COMMAND ${LDBWRITE} --language 0x0109 --words ${WORDS} --output ${OUT}
                RESULT_VARIABLE result ERROR_VARIABLE message)
if(result EQUAL 0)
  message(FATAL_ERROR "ldbwrite accepted ${WORDS}")
endif()
if(NOT message MATCHES "line 4")
  message(FATAL_ERROR "unexpected message: ${message}")
endif()
if(EXISTS ${OUT} OR EXISTS ${OUT}.part)
  message(FATAL_ERROR "ldbwrite left a file behind")
endif()
