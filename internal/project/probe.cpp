/*
 * Turns ffprobe's JSON text into a Probe. ReadProbe parses the text and walks the streams and the
 * format, while streamOf, tagsOf and take copy out single keys. The helpers report a value of the
 * wrong type by letting the JSON library's exception fly, so they must be called inside
 * ReadProbe's try, which turns it into an error result. A failure anywhere drops the whole Probe.
 */
#include "internal/project/probe.h"

#include <nlohmann/json.hpp>

#include "internal/jsonform/bounded.h"

namespace tulvo::project {

namespace {

using nlohmann::json;

// Reads key of the object into out when it is there and not null.
template <class T>
void take(const json& obj, const char* key, T& out) {
  auto it = obj.find(key);
  // When the key is absent or null, out keeps the default its struct gave it.
  if (it != obj.end() && !it->is_null()) it->get_to(out);
}

std::map<std::string, std::string> tagsOf(const json& obj) {
  std::map<std::string, std::string> tags;
  auto it = obj.find("tags");
  if (it == obj.end() || it->is_null()) return tags;
  // Strings are taken directly because dump would put quotes around them; a bare 90 becomes the
  // text 90.
  for (const auto& [key, value] : it->items())
    tags[key] = value.is_string() ? value.get<std::string>() : value.dump();
  return tags;
}

ProbeStream streamOf(const json& s) {
  ProbeStream st;
  take(s, "codec_type", st.Type);
  take(s, "codec_name", st.Codec);
  take(s, "profile", st.Profile);
  take(s, "width", st.Width);
  take(s, "height", st.Height);
  take(s, "pix_fmt", st.PixFmt);
  take(s, "avg_frame_rate", st.Rate);
  take(s, "r_frame_rate", st.RRate);
  take(s, "nb_frames", st.Frames);
  take(s, "duration", st.Duration);
  take(s, "color_space", st.Space);
  take(s, "color_transfer", st.Transfer);
  take(s, "channels", st.Channels);
  st.Tags = tagsOf(s);
  if (auto side = s.find("side_data_list"); side != s.end() && side->is_array())
    for (const json& entry : *side) {
      // Declared anew for each entry, so one without a rotation gives 0 and not the previous
      // entry's turn.
      double turn = 0;
      take(entry, "rotation", turn);
      st.Side.push_back(turn);
    }
  if (auto disp = s.find("disposition"); disp != s.end() && disp->is_object())
    take(*disp, "attached_pic", st.Pic);
  return st;
}

}  // namespace

errs::Result<Probe> ReadProbe(std::string_view text) {
  auto read = jsonform::parse(text);
  if (!read) return errs::Error(errs::Kind::invalid, "probe: " + read.error().message());
  try {
    const json& j = *read;
    if (!j.is_object())
      return errs::Error(errs::Kind::invalid, "probe: the answer is not an object");
    Probe p;
    // get_ref throws unless the value is an array, so an object under "streams" is refused and not
    // walked as if it were a list.
    if (auto streams = j.find("streams"); streams != j.end() && !streams->is_null())
      for (const json& s : streams->get_ref<const json::array_t&>())
        p.Streams.push_back(streamOf(s));
    if (auto format = j.find("format"); format != j.end() && format->is_object()) {
      take(*format, "format_name", p.Format.Name);
      take(*format, "duration", p.Format.Duration);
      p.Format.Tags = tagsOf(*format);
    }
    return p;
  } catch (const json::exception& e) {
    return errs::Error(errs::Kind::invalid, std::string("probe: ") + e.what());
  }
}

}  // namespace tulvo::project
