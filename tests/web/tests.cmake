# The HTTPS test peer (tests/support/HttpsPeer.cpp) is built into the support library.
target_link_libraries(tuvo_test_support PUBLIC PkgConfig::TUVO_HTTPLIB OpenSSL::SSL)

set(TUVO_WEB_TEST_ENV "TUVO_ASSET_DIR=${TUVO_ASSET_DIR};ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")

# Both live suites run only here.
set(TUVO_OWN_REGISTRATION_SUITES SecretServiceLive ReachabilityIsolated)

# The credential store against a real Secret Service: GNOME Keyring on a private session bus.
add_test(NAME web.SecretServiceLive
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/with-secret-service.sh $<TARGET_FILE:test_web>
                 --gtest_filter=SecretServiceLive.*)
set_tests_properties(web.SecretServiceLive PROPERTIES ENVIRONMENT "${TUVO_WEB_TEST_ENV}" TIMEOUT 150
                     FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# Reachability in a network namespace of its own, where only loopback exists.
add_test(NAME web.ReachabilityIsolated
         COMMAND unshare --net env TUVO_ISOLATED_NETWORK=1 $<TARGET_FILE:test_web>
                 --gtest_filter=ReachabilityIsolated.*)
set_tests_properties(web.ReachabilityIsolated PROPERTIES ENVIRONMENT "${TUVO_WEB_TEST_ENV}" TIMEOUT 60
                     FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
