// The pictures of the second pass gathered shot by shot: each shot's
// contact sheet is written as soon as its last picture is in, so only one
// shot's pictures and one picture of each shot the overview shows are held.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/reference/pictures.h"

namespace tulvo::server_reference {

// The shots of a film, each its first frame, up to the next one's.
struct ShotBounds {
  std::vector<int64_t> starts;  // from 0, ascending
  int64_t frames = 0;
  int64_t end(size_t k) const { return k + 1 < starts.size() ? starts[k + 1] : frames; }
};

class ContactSheets {
 public:
  // Wants three samples of each shot (at 15, 50 and 85 % of it) of a pass
  // at six a second over a film of own frames a second; sheets go into
  // folder.
  ContactSheets(const ShotBounds& shots, double own, std::string folder, int w, int h);

  // One sample of the pass, packed RGB.
  void Take(int64_t sample, std::string_view rgb);
  // Writes the sheets of the shots still open once the pass has ended.
  void Finish();
  // Forgets every picture and removes the sheets written: the pass failed.
  void Drop();

  // The sheet's path of each shot that has one.
  const std::map<int64_t, std::string>& Sheets() const { return sheets_; }
  // The overview of the shots, or empty.
  std::string Overview() const;

 private:
  void close(size_t k);

  std::map<int64_t, std::vector<size_t>>
      wanted_;                 // sample → shots, a shot once a time it is wanted
  std::vector<int64_t> last_;  // the last sample each shot wants
  std::vector<std::vector<reference::Rgba>> pictures_;
  std::map<int64_t, std::vector<reference::Rgba>> middles_;
  std::map<int64_t, std::string> sheets_;
  std::string folder_;
  size_t next_ = 0;  // the first shot not yet closed
  int w_, h_;
};

}  // namespace tulvo::server_reference
