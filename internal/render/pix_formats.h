// The pixel format names the installed FFmpeg lists: a delivery's pixel
// format reaches FFmpeg's filter graph, so only a listed name may.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace tulvo::render {

// What "-hide_banner -pix_fmts" of the program lists; none when it did not
// run to a good end.
std::optional<std::set<std::string>> ListPixFormats(const std::string& program);

// The names one program lists, asked until a run answers and kept from then
// on: an FFmpeg that failed to start is asked again the next time.
class PixFormatList {
 public:
  explicit PixFormatList(std::string program) : program_(std::move(program)) {}
  // Whether the program lists the name; none while it gives no list.
  std::optional<bool> Lists(const std::string& name);

 private:
  std::string program_;
  std::mutex mu_;  // held across the probe, so one runs at a time
  std::optional<std::set<std::string>> names_;
};

// Lists of the "ffmpeg" on the search path, shared by the whole process.
std::optional<bool> FFmpegListsPix(const std::string& name);

}  // namespace tulvo::render
