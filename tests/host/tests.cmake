# The desktop share sheet on a private session bus (no desktop portal on it).
add_test(NAME host.ShareSheetOnSessionBus
         COMMAND dbus-run-session -- $<TARGET_FILE:test_host> --gtest_filter=DesktopShareSheetOnBus.*)
set_tests_properties(host.ShareSheetOnSessionBus PROPERTIES
                     ENVIRONMENT "TUVO_ASSET_DIR=${TUVO_ASSET_DIR};ASAN_OPTIONS=detect_leaks=1"
                     TIMEOUT 60 FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
