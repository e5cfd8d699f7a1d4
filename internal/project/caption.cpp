/*
 * Builds a one-line description of a media source by collecting short phrases in a fixed order and
 * joining them with a middle dot. Caption picks the phrases from which of the source's fields are
 * filled, and the helpers above it check and reformat the shot time. No state is kept between
 * calls, and a shot time that can't be read is shown as written instead of failing the caption.
 */
#include "internal/project/caption.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::project {

namespace {

constexpr std::array<const char*, 12> monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Gives -1 for text that is not wholly a number, such as "12x", or that overflows int. from_chars
// also takes a leading minus, so callers test the text with digits first.
int number(std::string_view s) {
  int v = -1;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : -1;
}

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// month must be 1 to 12, as it indexes the table. 2024 and 2000 are leap years, 1900 is not.
int daysIn(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// "5 Mar 2024 14:07" for an RFC 3339 time, in the offset it was written in.
std::optional<std::string> shotTime(std::string_view t) {
  // The size test comes first so that the fixed positions exist: 19 characters of date and time,
  // and at least one more for the zone.
  if (t.size() < 20 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') ||
      t[13] != ':' || t[16] != ':')
    return std::nullopt;
  // Once each field is digits alone no number can be negative, which is why the hour, minute and
  // second need only an upper bound below.
  for (auto [at, len] : {std::pair{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}})
    if (!digits(t.substr(at, len))) return std::nullopt;
  const int year = number(t.substr(0, 4)), month = number(t.substr(5, 2)),
            day = number(t.substr(8, 2)), hour = number(t.substr(11, 2)),
            minute = number(t.substr(14, 2)), second = number(t.substr(17, 2));
  // The month is tested before daysIn is reached, since a month of 0 or 13 would index outside its
  // table.
  if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month) || hour > 23 || minute > 59 ||
      second > 59)
    return std::nullopt;
  std::string_view rest = t.substr(19);
  if (!rest.empty() && rest[0] == '.') {
    size_t n = 1;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    // A dot must be followed by at least one digit, so "14:07:09.Z" is turned away.
    if (n == 1) return std::nullopt;
    rest.remove_prefix(n);
  }
  const bool zone = rest == "Z" || rest == "z" ||
                    (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':' &&
                     digits(rest.substr(1, 2)) && digits(rest.substr(4, 2)) &&
                     number(rest.substr(1, 2)) < 24 && number(rest.substr(4, 2)) < 60);
  if (!zone) return std::nullopt;
  return fmt::format("{} {} {:04d} {:02d}:{:02d}", day, monthNames[month - 1], year, hour, minute);
}

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters pass
// through as they are.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace

std::string Caption(const engine::Source& src, double duration) {
  std::vector<std::string> parts;
  // Media without the still flag makes a clip, and neither makes it sound; the still flag wins
  // even when there is media.
  const bool proxy = !src.media.empty();
  std::string kind = src.still ? "Still" : proxy ? "Clip" : "Sound";
  if (!src.camera.empty()) kind += " from " + src.camera;
  parts.push_back(kind);
  if (src.w >= 1) {
    const char* shape = src.w < src.h ? "portrait" : src.w == src.h ? "square" : "landscape";
    parts.push_back(fmt::format("{}\u00d7{} {}", src.w, src.h, shape));
  }
  if (proxy && !src.still)
    parts.push_back(textfmt::ShortNumber(src.fps) + " fps" +
                    (src.vfr ? " (variable, played steady)" : ""));
  if (!src.still) {
    // Fractions are cut off, not rounded: 125.9 becomes 125 and reads 2:05. Zero, negative and NaN
    // lengths read 0:00, and minutes run past 59, so an hour is 60:00.
    const int64_t secs = duration > 0 ? int64_t(duration) : 0;
    parts.push_back(fmt::format("{}:{:02d} long", secs / 60, secs % 60));
  }
  if (!src.transfer.empty()) parts.push_back("HDR (" + upper(src.transfer) + "), shown as Rec.709");
  if (!src.codec.empty()) parts.push_back(src.codec);
  if (!src.audio.empty())
    parts.push_back(fmt::format("sound, {} channels", std::max<int64_t>(1, src.channels)));
  else if (proxy && !src.still)
    parts.push_back("no sound");
  if (!src.index.cuts.empty())
    parts.push_back(fmt::format("{} shot changes", src.index.cuts.size()));
  // A mean of 0 adds no word, so a source with no brightness measured isn't called dark; 0.2 to
  // 0.6 adds none either.
  if (src.index.luma.mean > 0) {
    if (src.index.luma.mean < 0.2)
      parts.push_back("dark");
    else if (src.index.luma.mean > 0.6)
      parts.push_back("bright");
  }
  if (!src.shot.empty()) parts.push_back("shot " + shotTime(src.shot).value_or(src.shot));
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += " \u00b7 ";
    out += p;
  }
  return out;
}

}  // namespace tulvo::project
