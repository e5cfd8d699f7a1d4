// The sanitizers' options, built into every program of the sanitizer build
// so that the tests and the programs they start run with the same ones.
extern "C" {

const char* __asan_default_options() { return "detect_leaks=1"; }

const char* __ubsan_default_options() { return "print_stacktrace=1"; }

// OpenSSL keeps state per thread and frees it from a thread-exit handler,
// which can run after the sanitizer has let go of the exiting thread; a
// thread ending just as the program ends then reads as a leak. Our own code
// allocates no OpenSSL objects (one-shot HMAC and base64 only).
// The software Vulkan driver the GPU tests run on keeps small allocations of
// its own past the objects that made them.
const char* __lsan_default_suppressions() { return "leak:libcrypto.so\nleak:libvulkan_lvp.so\n"; }
}
