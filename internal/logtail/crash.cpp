/*
 * Writes a last note and a backtrace to stderr and to a second descriptor when the process dies of
 * a fatal signal or an uncaught exception. SetCrashOutput has to run first: it stores the
 * descriptor and installs both handlers. They share the dying flag so that one death gives one
 * report: the abort that ends onTerminate raises SIGABRT, and onSignal then finds the flag set and
 * only raises the signal again.
 */
#include "internal/logtail/crash.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace tulvo::logtail {
namespace {

// -1 means there is no second output, and put skips a negative descriptor.
std::atomic<int> crashFd{-1};
std::atomic<bool> dying{false};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Async-signal-safe from here to onSignal's end: write(2), backtrace_fd.
void put(int fd, const char* text) {
  if (fd < 0) return;
  size_t n = strlen(text);
  while (n > 0) {
    // write may take only part of the text, so the loop goes on with the rest; an error ends it
    // without a report.
    ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= size_t(w);
  }
}

void both(const char* text) {
  put(2, text);
  put(crashFd.load(), text);
}

void backtraceBoth() {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  // The symbols go straight to the descriptors because backtrace_symbols would call malloc, which
  // a signal handler must not do.
  both("\n");
  ::backtrace_symbols_fd(frames, n, 2);
  if (int fd = crashFd.load(); fd >= 0) ::backtrace_symbols_fd(frames, n, fd);
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV: segmentation violation";
    case SIGBUS:
      return "SIGBUS: bus error";
    case SIGFPE:
      return "SIGFPE: floating-point exception";
    case SIGILL:
      return "SIGILL: illegal instruction";
    case SIGABRT:
      return "SIGABRT: abort";
  }
  return "unknown";
}

void onSignal(int sig, siginfo_t*, void*) {
  // An uncaught exception has written its note already and aborts.
  if (!dying.exchange(true)) {
    both("fatal error: signal ");
    both(signalName(sig));
    both("\n");
    backtraceBoth();
  }
  // The handler was reset: once this returns the same signal, pending or
  // raised again by the faulting instruction, ends the process.
  ::raise(sig);
}

[[noreturn]] void onTerminate() {
  std::string line = "fatal error: terminate called";
  // Null when terminate was called with no exception in flight; otherwise rethrowing is how its
  // type and message are reached.
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      line = "fatal error: uncaught " + TypeName(typeid(ex)) + ": " + ex.what();
    } catch (...) {
      line = "fatal error: uncaught exception";
    }
  }
  if (!dying.exchange(true)) {
    both((line + "\n").c_str());
    backtraceBoth();
  }
  std::abort();
}

}  // namespace

std::string SetCrashOutput(int fd) {
  // A duplicate of its own lets the caller close fd, and the minimum of 3 keeps it clear of the
  // standard streams.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return strerror(errno);
  if (int old = crashFd.exchange(own); old >= 0) ::close(old);
  // backtrace loads its unwinder on first use, which a signal handler must
  // not be the one to do.
  void* warm[1];
  (void)::backtrace(warm, 1);
  struct sigaction sa {};
  sa.sa_sigaction = onSignal;
  // SA_RESETHAND restores the default action as the handler is entered, which is why the raise in
  // onSignal ends the process instead of entering it again.
  sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals)
    if (::sigaction(sig, &sa, nullptr) != 0) return strerror(errno);
  std::set_terminate(onTerminate);
  return {};
}

std::string TypeName(const std::type_info& type) {
  int status = 0;
  // The demangled name is allocated with malloc, hence std::free; if demangling fails, the raw
  // name is returned.
  std::unique_ptr<char, void (*)(void*)> out(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && out ? out.get() : type.name();
}

std::string Stack() {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  std::unique_ptr<char*, void (*)(void*)> names(::backtrace_symbols(frames, n), std::free);
  std::string out;
  // Starts at 1 to leave out the frame of Stack itself.
  for (int i = 1; names && i < n; ++i) (out += names.get()[i]) += '\n';
  return out;
}

// Writes to the second descriptor only, not to stderr. It builds a string, so it is not for use in
// a signal handler.
void CrashNote(std::string_view line) {
  const int fd = crashFd.load();
  if (fd < 0) return;
  std::string text = "fatal error: " + std::string(line) + "\n";
  put(fd, text.c_str());
}

}  // namespace tulvo::logtail
