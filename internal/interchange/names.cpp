/*
 * Name rules for timelines and reels: telling a timeline file by its extension, finding a timeline
 * name not yet taken, and cutting text down to a reel name of at most eight characters. The
 * functions keep no state and don't call each other.
 */
#include "internal/interchange/names.h"

#include <array>
#include <set>

#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

namespace {

constexpr std::array<std::string_view, 4> kTimelineExt = {".edl", ".xml", ".fcpxml", ".otio"};

bool upperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Code points, a byte that starts none counting as one.
size_t characters(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); pos += textfmt::decode(s, pos).len) ++n;
  return n;
}

}  // namespace

bool TimelineFile(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder, as in cut.v2/scene.
  if (dot == name.npos || (slash != name.npos && dot < slash)) return false;
  const std::string ext = textfmt::Lower(name.substr(dot));
  for (std::string_view e : kTimelineExt)
    if (ext == e) return true;
  return false;
}

std::string FreeName(const std::vector<std::shared_ptr<const engine::Timeline>>& timelines,
                     const std::string& name, const std::string& file) {
  std::set<std::string, std::less<>> taken;
  // Kept in lower case, so names that differ only in case clash.
  for (const auto& t : timelines) taken.insert(textfmt::Lower(t->name));
  auto free = [&](const std::string& n) {
    return !n.empty() && !taken.contains(textfmt::Lower(n));
  };
  if (free(name)) return name;
  if (free(file)) return file;
  // Ends because the taken names are finite and each number gives a new one.
  for (int64_t i = 2;; ++i)
    if (std::string n = name + " " + std::to_string(i); free(n)) return n;
}

std::string ReelOf(std::string_view text) {
  std::string up(text);
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string_view s = up;
  // PROJECT_A001C002 has 16 characters, so it drops everything through the first underscore and
  // leaves A001C002.
  if (characters(s) > 8)
    if (size_t u = s.find('_'); u != s.npos && u > 0) s.remove_prefix(u + 1);
  std::string out;
  for (char c : s)
    if (upperOrDigit(c)) out += c;
  // Only ASCII is left here, so cutting bytes can't split a character; the end is kept.
  if (out.size() > 8) out.erase(0, out.size() - 8);
  return out;
}

}  // namespace tulvo::interchange
