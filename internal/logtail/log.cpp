#include "internal/logtail/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "internal/logtail/crash.h"
#include "internal/logtail/tail.h"

namespace tulvo::logtail {
namespace {

std::mutex& lineLock() {
  static std::mutex mu;
  return mu;
}

}  // namespace

void Log(std::string_view line) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string out(stamp, n);
  out += line;
  if (out.back() != '\n') out += '\n';
  // One write per line, under the lock, so lines from many threads never mix.
  std::lock_guard lock(lineLock());
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
  Service().Write(out);
}

void Fatal(std::string_view line) {
  Log(line);
  CrashNote(line);
  // Straight out, as a fault in the program's own declarations leaves
  // nothing worth tidying up; other threads may still be running.
  std::_Exit(1);
}

}  // namespace tulvo::logtail
