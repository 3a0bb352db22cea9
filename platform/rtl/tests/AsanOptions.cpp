// Sanitizer settings the test program needs whatever the environment says.
// Without the sanitizers these functions are never called.

// The out-of-memory tests ask for absurdly large blocks. AddressSanitizer
// normally aborts on such a request; this makes it return nullptr like the
// real allocator, so the tests see the failure the program would see.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

// With LOCPATH set, glibc's newlocale keeps the search path it builds for the
// locales it has loaded, which stay loaded for the life of the process. The
// locale tests set LOCPATH; the memory is the C library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
