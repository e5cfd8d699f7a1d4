/*
 * Shortens script output by bytes or by lines and reads short values from text. The cutting works
 * on views of the caller's text and copies only what it returns.
 */
#include "internal/script/text.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/jsonform/bounded.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::script {

namespace {

// In UTF-8 each byte of a character after its first has the form 10xxxxxx.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

Clipped Clip(std::string_view text, size_t n) {
  if (text.size() <= n) return {std::string(text), false};
  // A third of the budget goes to the start and the rest to the end: n = 100 gives 33 and 67 bytes
  // before either is trimmed to a boundary.
  size_t head = n / 3;
  if (size_t nl = text.substr(0, head).rfind('\n'); nl != text.npos && nl > 0) {
    head = nl + 1;
  } else {
    while (head > 0 && continuation(text[head])) --head;
  }
  size_t tail = text.size() - (n - n / 3);
  // A break that is the text's very last byte does not count, since starting after it would leave
  // the tail empty.
  if (size_t nl = text.find('\n', tail); nl != text.npos && nl + 1 < text.size()) {
    tail = nl + 1;
  } else {
    while (tail < text.size() && continuation(text[tail])) ++tail;
  }
  const std::string_view middle = text.substr(head, tail - head);
  const auto lines = std::count(middle.begin(), middle.end(), '\n');
  return {fmt::format("{}… {} lines cut ({} bytes in all): the log has every line …\n{}",
                      text.substr(0, head), lines, text.size(), text.substr(tail)),
          true};
}

std::string LastLines(std::string_view text, int64_t n) {
  if (n <= 0) return "";
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  size_t start = text.size();
  for (int64_t kept = 0; kept < n; ++kept) {
    // rfind also looks at the position it is given, hence start - 1; at 0 that would wrap round.
    // For "a\nb\nc" and n = 2, start goes 5, 3, 1 and the result begins at 2.
    size_t nl = start == 0 ? text.npos : text.rfind('\n', start - 1);
    if (nl == text.npos) return std::string(text);
    start = nl;
  }
  return std::string(text.substr(start + 1));
}

std::string FirstLine(std::string_view text, std::string_view def) {
  std::string t = textfmt::TrimSpace(text);
  if (t.empty()) return std::string(def);
  if (size_t nl = t.find('\n'); nl != t.npos) t.resize(nl);
  // Trimming took only the outer blanks, so the "\r" of a "\r\n" break is still there.
  if (t.ends_with('\r')) t.pop_back();
  return t;
}

errs::Result<double> ParseFloat(std::string_view text) {
  if (text.empty()) return errs::Error("empty");
  auto read = jsonform::parse(text);
  if (!read) return read.error();
  const nlohmann::json& j = *read;
  if (!j.is_number()) return errs::Error(fmt::format("a {} is not a number", j.type_name()));
  return j.get<double>();
}

}  // namespace tulvo::script
