/*
 * Splits what a descriptor delivers into lines, carrying a partial line over from one read to the
 * next, until the end or a read error.
 */
#include "internal/server/agent/setup/lines.h"

#include <errno.h>
#include <unistd.h>

#include <string>

namespace tulvo::setup {

void EachLine(int fd, std::size_t cap, const std::function<void(std::string_view)>& line) {
  std::string cur;
  bool cut = false;
  auto done = [&] {
    if (!cur.empty() && cur.back() == '\r') cur.pop_back();
    // The view points into cur, which is cleared next, so the callback must copy what it keeps.
    line(cur);
    cur.clear();
    cut = false;
  };
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') {
        done();
      } else if (cur.size() < cap) {
        cur += buf[i];
      } else {
        cut = true;
      }
    }
  }
  // A last line without a line end still counts. cut matters when cap is 0, where cur stays empty.
  if (!cur.empty() || cut) done();
}

}  // namespace tulvo::setup
