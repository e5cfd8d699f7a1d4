/*
 * Keeps the newest bytes of a log in one string and cuts whole lines from its end on request.
 * Write and Last share the buffer under one mutex, and Last works on its own copy once the lock is
 * released.
 */
#include "internal/logtail/tail.h"

#include <deque>

namespace tulvo::logtail {

size_t Tail::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  buf_ += bytes;
  if (buf_.size() > max_) buf_ = buf_.substr(buf_.size() - max_);
  return bytes.size();
}

std::string Tail::Last(size_t lines, size_t bytes) {
  std::string text;
  {
    // Copied, so that a slow reader never holds up logging.
    std::lock_guard lock(mu_);
    text = buf_;
  }
  std::string_view rest = text;
  if (rest.size() >= max_) {
    size_t cut = rest.find('\n');
    if (cut != std::string_view::npos) rest.remove_prefix(cut + 1);
  }
  while (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);

  std::deque<std::string_view> ls;
  for (size_t start = 0;;) {
    size_t end = rest.find('\n', start);
    ls.push_back(rest.substr(start, end == std::string_view::npos ? end : end - start));
    // With lines at 0 each piece goes out again at once, and the result is empty.
    if (ls.size() > lines) ls.pop_front();
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The joined length: the lines and a newline between each two.
  size_t joined = ls.size() - (ls.empty() ? 0 : 1);
  for (std::string_view l : ls) joined += l.size();
  while (ls.size() > 1 && joined > bytes) {
    joined -= ls.front().size() + 1;
    ls.pop_front();
  }
  std::string out;
  for (size_t i = 0; i < ls.size(); ++i) {
    if (i > 0) out += '\n';
    out += ls[i];
  }
  if (out.size() > bytes) out.erase(0, out.size() - bytes);
  return out;
}

Tail& Service() {
  static Tail service(kept);
  return service;
}

}  // namespace tulvo::logtail
