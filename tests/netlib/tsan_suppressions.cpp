// The packaged cpp-httplib library is built without ThreadSanitizer, so TSan cannot see how its own
// worker threads hand data to each other and reports races inside it. Only races with a frame in that
// library are suppressed; netlib and the test code stay checked.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
