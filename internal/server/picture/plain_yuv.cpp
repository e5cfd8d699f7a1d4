/*
 * Answers from ffprobe's word on a file whether its pictures already have one exact format and
 * size, and remembers that word in a map shared between threads. PlainYUV420 stats the file, looks
 * up its present state in known, and calls probe only on a miss. The wanted w and h are compared
 * last, so one probe serves questions about different sizes.
 */
#include "internal/server/picture/plain_yuv.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "internal/osproc/run.h"
#include "internal/project/ff_stream.h"

namespace tulvo::picture {

namespace {

struct Stream {
  std::string pix, range;
  int w = 0, h = 0;
};

// What ffprobe said of each file, by path, size and change time.
std::mutex mu;
std::map<std::string, Stream> known;

// The probe of the first video stream, or none when ffprobe failed.
std::optional<Stream> probe(std::stop_token stop, const std::string& file) {
  osproc::Ran ran = osproc::Output(std::move(stop), osproc::ProbeTime, "ffprobe",
                                   {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=pix_fmt,color_range,width,height", "-of",
                                    "default=noprint_wrappers=1", project::FileArg(file)});
  if (!ran.status) return std::nullopt;
  Stream s;
  std::istringstream in(ran.output);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "pix_fmt") s.pix = value;
    if (key == "color_range") s.range = value;
    if (key == "width") s.w = std::atoi(value.c_str());
    if (key == "height") s.h = std::atoi(value.c_str());
  }
  return s;
}

}  // namespace

bool PlainYUV420(std::stop_token stop, const std::string& file, int w, int h) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The change time, unlike the modification time, can't be set back by a program, so a rewritten
  // file gets a new key; entries under older keys stay in the map.
  const std::string key =
      fmt::format("{}\n{}\n{}.{}", file, st.st_size, st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  std::optional<Stream> s;
  {
    std::lock_guard lock(mu);
    if (auto it = known.find(key); it != known.end()) s = it->second;
  }
  // ffprobe runs outside the lock so that a slow probe doesn't hold up other files; two threads
  // may then probe the same file, and emplace keeps the first answer.
  if (!s) {
    s = probe(std::move(stop), file);
    if (!s) return false;
    std::lock_guard lock(mu);
    known.emplace(key, *s);
  }
  return s->pix == "yuv420p" && (s->range == "tv" || s->range == "unknown" || s->range.empty()) &&
         s->w == w && s->h == h;
}

}  // namespace tulvo::picture
