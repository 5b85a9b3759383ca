# Record tests: golden fixtures beside the tests, and the .NET peer (Mono) for
# the binary side files, compiled with mcs when the interop test runs.
target_compile_definitions(test_record PRIVATE
  TUVO_RECORD_FIXTURES="${dir}/fixtures"
  TUVO_RECORD_INTEROP_SOURCES="${dir}/interop"
  TUVO_RECORD_INTEROP_BUILD="${CMAKE_CURRENT_BINARY_DIR}/record-interop")
find_program(TUVO_MCS mcs)
find_program(TUVO_MONO mono)
if(TUVO_MCS AND TUVO_MONO)
  target_compile_definitions(test_record PRIVATE TUVO_MCS="${TUVO_MCS}" TUVO_MONO="${TUVO_MONO}")
endif()
