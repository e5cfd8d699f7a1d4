/*
 * Writes the crash entries by two routes into the file that install_crash_hook() names. fatal()
 * and the terminate handler go through record_panic(), with its strings and streams, while the
 * signal handler uses plain system calls on paths stored beforehand. Until the hook is installed
 * the stored path is empty, so fatal() prints to stderr and records nothing.
 */
#include "shell/app/crash.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

namespace tulvo::shell {

namespace {

// Fixed before any crash, so the signal handler needs no allocation.
char crashFile[4096], crashDir[4096];

void writeAll(int fd, const char* text) {
  size_t left = std::strlen(text);
  // write() may take just part of the text, so the rest is tried again; an error ends the attempt,
  // as a crashing process has nobody to tell.
  while (left > 0) {
    ssize_t n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n, left -= static_cast<size_t>(n);
  }
}

void onSignal(int sig) {
  (void)::mkdir(crashDir, 0700);
  int fd = ::open(crashFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    writeAll(fd, "panicked at ");
    writeAll(fd, sigabbrev_np(sig) ? sigabbrev_np(sig) : "signal");
    // The zeros stand where panic_text() puts line and column, so a segmentation fault reads
    // "panicked at SEGV:0:0:" and keeps the entry's shape.
    writeAll(fd, ":0:0:\nfatal signal\n");
    ::close(fd);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void onTerminate() {
  std::string message = "terminate called";
  // Rethrowing is the way to reach the exception's text; something thrown that is not a
  // std::exception keeps the general message.
  if (auto e = std::current_exception()) try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      message = ex.what();
    } catch (...) {
    }
  record_panic(crashFile, message, std::source_location::current());
  std::abort();
}

}  // namespace

std::string panic_text(std::string_view message, const std::source_location& where) {
  std::string text = "panicked at " + std::string(where.file_name()) + ":" +
                     std::to_string(where.line()) + ":" + std::to_string(where.column());
  if (!message.empty()) text += ":\n" + std::string(message);
  return text + "\n";
}

void record_panic(const std::string& file, std::string_view message,
                  const std::source_location& where) {
  if (file.empty()) return;
  std::error_code ec;
  // With an error code a failure here doesn't throw, and the open below then simply fails.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  std::ofstream(file, std::ios::app) << panic_text(message, where);
}

void install_crash_hook(const std::string& file) {
  // The paths are filled in before the handlers are set, since the handlers read them.
  std::snprintf(crashFile, sizeof crashFile, "%s", file.c_str());
  std::snprintf(crashDir, sizeof crashDir, "%s", std::filesystem::path(file).parent_path().c_str());
  std::set_terminate(onTerminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, onSignal);
}

void fatal(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "%s", panic_text(message, where).c_str());
  record_panic(crashFile, message, where);
  ::signal(SIGABRT, SIG_DFL);
  // SIGABRT is back on its default action here; otherwise abort() would run onSignal() and append
  // a second entry for the same end.
  std::abort();
}

}  // namespace tulvo::shell
