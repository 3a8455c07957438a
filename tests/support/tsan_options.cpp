// Linked into the tests only when they are built with ThreadSanitizer: the sanitizer asks for
// its default options before main, so every test reads the suppressions without any set-up in
// the environment. TSAN_OPTIONS given in the environment still takes precedence.
extern "C" const char* __tsan_default_options() { return "suppressions=" VIDARNO_TSAN_SUPPRESSIONS; }
