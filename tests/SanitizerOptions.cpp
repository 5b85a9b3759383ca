// Linked into every test program. Mesa and GLib load libraries with thread-
// local storage of their own at run time; with LeakSanitizer tracking those
// blocks, its exit-time scan can read a stale block of a library already
// unloaded and crash after every test has passed. The leak check itself stays
// on: only the dynamic thread-local blocks are no longer tracked.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
