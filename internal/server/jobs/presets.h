// The render presets a request names, current or old.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::jobs {

struct Preset {
  std::string id;
  std::string label;
  std::string ext;      // without the dot
  double scale = 1;     // output size relative to the timeline
  std::string quality;  // "full" draws the sources from their original files

  // Not sent.
  std::string pix;  // the encoder's pixel format
  std::vector<std::string> video;
  std::vector<std::string> audio;

  static constexpr auto fields() {
    using namespace jsonform;
    using P = Preset;
    return std::tuple{field("id", &P::id), field("label", &P::label), field("ext", &P::ext),
                      field("scale", &P::scale), field("quality", &P::quality)};
  }
};

// The table, in the order names are matched.
const std::vector<Preset>& Presets();

// The preset a name selects: an old name the one it stands for, else the
// first whose id begins the name; none when no id does.
const Preset* PresetFor(std::string_view name);

}  // namespace tulvo::jobs
