/*
 * Turns a subtitle file into a source's heard lines. RunSubtitles settles the source and its frame
 * rate first, since CueReader needs the rate to turn times into frames. It then streams the file
 * through eachLine, which cuts it into lines for the reader, and stores what Done returns in the
 * engine. The engine is touched only after the whole read has succeeded and given at least one
 * line, so a failed read leaves the earlier lines as they were.
 */
#include "internal/server/oprun/subtitles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include <re2/re2.h>
#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/safefile/open.h"
#include "internal/server/oprun/project_paths.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Built once and shared by later calls. It takes a comma or a point before the fraction, and as it
// is matched anywhere in the line, settings after the times do no harm.
const RE2& srtTime() {
  static const RE2 re(
      R"((\d+):(\d\d):(\d\d)[,.](\d{1,3})\s*-->\s*(\d+):(\d\d):(\d\d)[,.](\d{1,3}))");
  return re;
}

const RE2& tag() {
  static const RE2 re("<[^>]+>");
  return re;
}

// Seconds of h, m, s and a fraction whose digits are thousandths once
// padded on the right to three.
double secondsOf(const std::string& h, const std::string& m, const std::string& s,
                 const std::string& frac) {
  // One digit is tenths and two are hundredths: "5" becomes "500", half a second, and "05" becomes
  // "050".
  const std::string ms = (frac + "00").substr(0, 3);
  return std::stod(h) * 3600 + std::stod(m) * 60 + std::stod(s) + std::stod(ms) / 1000;
}

// Toward zero, saturating at the ends of int64.
int64_t truncated(double v) {
  if (std::isnan(v)) return 0;
  // The largest int64 has no exact double, so the test is against 2^63, one past it; casting a
  // value that large would be undefined.
  if (v >= 0x1p63) return std::numeric_limits<int64_t>::max();
  if (v < -0x1p63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int64_t plus(int64_t a, int64_t b) {
  int64_t sum = 0;
  // Two numbers overflow only when their signs agree, so the sign of b tells which end was passed.
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

// Hands each line of the open file to take, up to the first line longer
// than mostCueLine.
errs::Status eachLine(int fd, CueReader& take) {
  std::string buf;
  char block[16384];
  for (;;) {
    size_t start = 0;
    for (size_t nl; (nl = buf.find('\n', start)) != std::string::npos; start = nl + 1) {
      // Ends the read without an error, so the cues gathered so far are still used.
      if (nl - start > mostCueLine) return {};
      // The view points into buf and holds only until the erase below.
      take.Line(std::string_view(buf).substr(start, nl - start));
    }
    buf.erase(0, start);
    // What is left is an unfinished line; checking it here keeps a file without line breaks from
    // filling memory.
    if (buf.size() > mostCueLine) return {};
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0)
      return errs::Error(errs::Kind::io, std::string("reading failed: ") + strerror(errno));
    if (n == 0) break;
    buf.append(block, size_t(n));
  }
  // A last line without a line break is still a line.
  if (!buf.empty()) take.Line(buf);
  return {};
}

}  // namespace

void CueReader::close() {
  if (!open_) return;
  open_ = false;
  // Each text line was added with a space before it; trimming drops the first. A cue left with no
  // text is not kept.
  cue_.text = textfmt::TrimSpace(cue_.text);
  if (!cue_.text.empty()) kept_.push_back(std::move(cue_));
  cue_ = {};
}

void CueReader::Line(std::string_view raw) {
  if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
  std::string line = textfmt::TrimSpace(raw);
  std::string h1, m1, s1, f1, h2, m2, s2, f2;
  if (RE2::PartialMatch(line, srtTime(), &h1, &m1, &s1, &f1, &h2, &m2, &s2, &f2)) {
    // A timing line also ends the cue before it when the blank line between them is missing.
    close();
    open_ = true;
    // Fractions of a frame are cut off: 2.5 seconds at 25 fps is 62.5, so frame 62, or 162 with an
    // offset of 100.
    cue_.in = plus(offset_, truncated(secondsOf(h1, m1, s1, f1) * rate_));
    cue_.out = plus(offset_, truncated(secondsOf(h2, m2, s2, f2) * rate_));
    return;
  }
  if (line.empty()) return close();
  // Outside a cue, text such as cue numbers and the WEBVTT heading is passed over.
  if (!open_) return;
  RE2::GlobalReplace(&line, tag(), "");
  cue_.text += " " + line;
}

std::vector<engine::Line> CueReader::Done() {
  close();
  return std::move(kept_);
}

errs::Result<server::OpOut> RunSubtitles(server::OpCall& c) {
  auto src = c.Source(false);
  if (!src) return src.error();
  // The source's own rate comes first, as the lines are counted in its frames.
  const double rate = (*src)->fps > 0 ? (*src)->fps : c.Fps(src->get());
  CueReader cues(rate, c.Int("offset", 0));

  const std::string path = c.Str("path");
  auto fd = safefile::Open(inProject(c.Srv, path), O_RDONLY);
  if (!fd) return errs::Error(errs::Kind::notFound, "there is no " + path);
  errs::Status read = eachLine(*fd, cues);
  ::close(*fd);
  if (!read) return read.error();

  std::vector<engine::Line> lines = cues.Done();
  if (lines.empty())
    return errs::Error(errs::Kind::invalid,
                       "no timed lines in " + fs::path(path).filename().string());
  // The first and last lines and the count are taken now because lines is moved into the engine
  // below.
  const json first = json::parse(jsonform::toJSON(lines.front()));
  const json last = json::parse(jsonform::toJSON(lines.back()));
  const size_t count = lines.size();
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  if (auto st = e->SetHeard((*src)->id, std::move(lines), "subtitles"); !st) return st.error();
  server::OpOut out;
  out.Result = {{"src", (*src)->id}, {"lines", count}, {"first", first}, {"last", last}};
  return out;
}

}  // namespace tulvo::oprun
