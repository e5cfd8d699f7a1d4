// The checks of a title: its face is here, it stays up long enough to be
// read, and it keeps inside the safe area.
#include <utf8proc.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/checks/check_steps.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

namespace {

// One code point of a text and the bytes it takes.
struct Char {
  int32_t cp = 0;
  size_t pos = 0;
  size_t len = 0;
};

// A byte that is not valid UTF-8 counts as one character.
std::vector<Char> chars(std::string_view s) {
  std::vector<Char> out;
  for (size_t pos = 0; pos < s.size();) {
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                                    static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
    const size_t len = n > 0 ? static_cast<size_t>(n) : 1;
    out.push_back({n > 0 ? cp : -1, pos, len});
    pos += len;
  }
  return out;
}

// Unicode's White_Space characters.
bool space(const Char& c) {
  const int32_t cp = c.cp;
  return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f ||
         cp == 0x205f || cp == 0x3000;
}

// A character is taken as 0.55 of the type size wide.
constexpr double kCharWidth = 0.55;

void safeArea(const Timeline& t, const Clip& c, std::span<const Char> text,
              const std::string& quoted, std::vector<Finding>& out) {
  const Title& ti = *c.title;
  size_t lines = 1, longest = 0, run = 0;
  for (const Char& ch : text) {
    if (ch.cp == '\n') {
      ++lines;
      run = 0;
    } else {
      longest = std::max(longest, ++run);
    }
  }
  const double size = ti.size == 0 ? 0.06 : ti.size;
  const double leading = ti.leading == 0 ? 1.1 : ti.leading;
  const double x = ti.x == 0 ? 0.5 : ti.x;
  double w = size * static_cast<double>(longest) * kCharWidth * static_cast<double>(t.h) /
             static_cast<double>(std::max<int64_t>(t.w, 1));
  if (ti.width > 0) w = std::min(w, ti.width);
  const double h = static_cast<double>(lines) * leading * size;

  double left = x - w / 2, right = x + w / 2;
  if (ti.align == "left") {
    left = x;
    right = x + w;
  } else if (ti.align == "right") {
    left = x - w;
    right = x;
  }
  const double top = ti.y - h / 2, bottom = ti.y + h / 2;

  const bool vertical = t.h > t.w;
  // A vertical frame keeps clear of the top tenth and the bottom fifth,
  // where the apps that show it draw their own controls.
  const double lo = vertical ? 0.1 : 0.05;
  const double hi = vertical ? 0.8 : 0.95;
  if (left < 0.045 || right > 0.955 || top < lo - 0.005 || bottom > hi + 0.005)
    add(out, "safe-area", c.id, c.at, "the title “{}” runs outside {}", quoted,
        vertical ? "the safe area of a vertical frame (clear of the top tenth and the bottom fifth)"
                 : "the middle 90 % of the frame");
}

}  // namespace

void fontCheck(const Clip& c, std::vector<Finding>& out) {
  if (!c.title) return;
  const std::string& font = c.title->font;
  if (!font.starts_with("user:") || FontFound(font)) return;
  add(out, "font", c.id, c.at, "the title's face {} isn't here: it shows in Inter until it's found",
      std::string_view(font).substr(5));
}

void titleChecks(const Timeline& t, const Clip& c, std::vector<Finding>& out) {
  const std::string_view whole = c.title->text;
  const std::vector<Char> all = chars(whole);
  size_t from = 0, to = all.size();
  while (from < to && space(all[from])) ++from;
  while (to > from && space(all[to - 1])) --to;
  if (from == to || c.off) return;
  const std::span<const Char> text(all.data() + from, to - from);
  const std::string quoted = textfmt::Short(
      whole.substr(text.front().pos, text.back().pos + text.back().len - text.front().pos));

  int64_t words = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (!space(text[i]) && (i == 0 || space(text[i - 1]))) ++words;
  // Three tenths of a second a word and half a second to find the title.
  const double need = static_cast<double>(words) * 0.3 + 0.5;
  const double have = static_cast<double>(c.len) / std::max(t.fps, 1.0);
  if (need - 0.01 > have)
    add(out, "title-time", c.id, c.at,
        "the title “{}” is on for {:.1f} s; its {} word{} need {:.1f} s to read", quoted, have,
        words, words == 1 ? "" : "s", need);

  safeArea(t, c, text, quoted, out);
}

}  // namespace tulvo::engine
