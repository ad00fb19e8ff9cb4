# cmake -DNM=nm -DFILES="a;b" -P NoTestCode.cmake: fails when a program holds
# a symbol of test-only code (the system layer's faults, test access units,
# the platform's test seams, reading the clipboard, choosing a backend,
# answering a modal form, the peak memory a benchmark reports, GoogleTest).
set(forbidden "TSysFaults|TestAccess|TTestSeams|TestSeams\\(\\)|[^A-Za-z]ClipboardText[<(]|AsText\\(\\)|[^A-Za-z]SetBackend\\(|AnswerModal|PeakMemoryKiB|testing::")
set(found "")
foreach(file ${FILES})
  execute_process(COMMAND ${NM} -C ${file} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} -C ${file} failed")
  endif()
  # Brackets and semicolons would split the list of hits.
  string(REPLACE "[" "<" symbols "${symbols}")
  string(REPLACE "]" ">" symbols "${symbols}")
  string(REPLACE ";" "," symbols "${symbols}")
  string(REGEX MATCHALL "[^\n]*(${forbidden})[^\n]*" hits "${symbols}")
  foreach(hit ${hits})
    string(APPEND found "${file}: ${hit}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "test-only code in the programs:\n${found}")
endif()
message(STATUS "no test-only code in ${FILES}")
