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
// GTK, GLib and the web view keep their process-wide state until the end
// and free none of it then.
const char* __lsan_default_suppressions() {
  return "leak:libcrypto.so\nleak:libvulkan_lvp.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:"
         "libglib-2.0.so\n"
         "leak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libwebkit2gtk-4.1.so\nleak:"
         "libjavascriptcoregtk-4.1.so\n"
         "leak:libfontconfig.so\nleak:libpango\nleak:libcairo.so\nleak:libharfbuzz.so\nleak:libX11."
         "so\n"
         "leak:libatk\nleak:libsoup-3.0.so\n";
}
}
