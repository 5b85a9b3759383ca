# The conformance suite finds the consumers it runs behind the Vert.x bridge beside this file.
target_compile_definitions(test_net PRIVATE TUVO_NET_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
