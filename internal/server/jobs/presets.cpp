/*
 * Holds the fixed table of render presets and turns a requested name into an entry of it. The
 * table is built once, on first use, and isn't changed after, so a pointer PresetFor returns stays
 * valid while the program runs.
 */
#include "internal/server/jobs/presets.h"

#include <array>
#include <utility>

namespace tulvo::jobs {

const std::vector<Preset>& Presets() {
  static const std::vector<Preset> table{
      {"h264",
       "H.264",
       "mp4",
       1,
       "full",
       "yuv420p",
       {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-movflags", "+faststart"},
       {"-c:a", "aac", "-b:a", "320k", "-ar", "48000"}},
      {"hevc",
       "H.265 (HEVC)",
       "mp4",
       1,
       "full",
       "yuv420p",
       {"-c:v", "libx265", "-preset", "medium", "-crf", "20", "-tag:v", "hvc1", "-movflags",
        "+faststart"},
       {"-c:a", "aac", "-b:a", "320k", "-ar", "48000"}},
      {"prores",
       "ProRes 422 HQ",
       "mov",
       1,
       "full",
       "yuv422p10le",
       {"-c:v", "prores_ks", "-profile:v", "3", "-vendor", "apl0"},
       {"-c:a", "pcm_s24le", "-ar", "48000"}},
      {"quick",
       "H.264 · half size · quick look",
       "mp4",
       0.5,
       "proxy",
       "yuv420p",
       {"-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-movflags", "+faststart"},
       {"-c:a", "aac", "-b:a", "192k", "-ar", "48000"}},
  };
  return table;
}

const Preset* PresetFor(std::string_view name) {
  // Names earlier builds offered, and the preset each stands for.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kOld{
      {{"h264_1080", "h264"}, {"prores_1080", "prores"}, {"review_540", "quick"}}};
  // An old name puts its current id in front of itself: "review_540" becomes "quickreview_540",
  // which begins with "quick". Other names stay as given, so "hevc_x" still finds "hevc" and an
  // empty name finds nothing.
  std::string text;
  for (const auto& [old, now] : kOld)
    if (old == name) text = now;
  text += name;
  // The first match wins, so an id that begins another id must come after the longer one.
  for (const auto& preset : Presets())
    if (text.starts_with(preset.id)) return &preset;
  return nullptr;
}

}  // namespace tulvo::jobs
