// Linked into every executable of the sanitizer build (KB_SANITIZE=ON), so that each run is
// checked the same way however it is started: by ctest, as a child process of a test, or by
// hand. ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS in the environment still override single
// options (for example ASAN_OPTIONS=detect_leaks=0 while debugging).

extern "C" {

// Every finding aborts the process: a test killed by a signal fails even where ctest only
// matches its output, and a child process's finding fails the test that started it.
__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:"
         "check_initialization_order=1:strict_init_order=1:strict_string_checks=1:"
         "detect_container_overflow=1:alloc_dealloc_mismatch=1:new_delete_type_mismatch=1";
}

__attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "suppressions=" KB_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
  return "halt_on_error=1:abort_on_error=1:print_stacktrace=1";
}

// Libraries stay mapped until exit. Mesa unloads its driver when the GL display closes; the
// leak check at exit could then neither scan that driver's globals (so every block they still
// point to would be reported as leaked) nor name its frames for the suppressions file. Nothing
// in this project unloads a library on purpose.
__attribute__((visibility("default"), used)) int dlclose(void*) {
  return 0;
}
}
