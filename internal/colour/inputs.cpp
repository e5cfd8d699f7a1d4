/*
 * Holds the fixed lists of input spaces, views and scene spaces that the colour code names by id.
 * Each list is a static inside its function, built on the first call and handed out by reference,
 * so callers share one copy. Valid searches Inputs, while Linear keeps ids of its own, so a new
 * linear space has to be added in both places.
 */
#include "internal/colour/inputs.h"

#include <algorithm>

namespace tulvo::colour {

const std::vector<Input>& Inputs() {
  static const std::vector<Input> list{
      {"rec709", "Rec.709", ""},
      {"rec709_display", "Rec.709 (as shown)", ""},
      {"srgb", "sRGB", ""},
      {"rec2100_pq", "Rec.2100 PQ", ""},
      {"rec2100_hlg", "Rec.2100 HLG", ""},
      {"arri_logc3", "LogC3 (EI 800) / AWG3", "ARRI"},
      {"arri_logc4", "LogC4 / AWG4", "ARRI"},
      {"sony_slog3", "S-Log3 / S-Gamut3", "Sony"},
      {"sony_slog3_cine", "S-Log3 / S-Gamut3.Cine", "Sony"},
      {"sony_slog3_venice", "S-Log3 / Venice S-Gamut3", "Sony"},
      {"sony_slog3_venice_cine", "S-Log3 / Venice S-Gamut3.Cine", "Sony"},
      {"red_log3g10", "Log3G10 / REDWideGamutRGB", "RED"},
      {"panasonic_vlog", "V-Log / V-Gamut", "Panasonic"},
      {"canon_log2", "Canon Log 2 / Cinema Gamut", "Canon"},
      {"canon_log3", "Canon Log 3 / Cinema Gamut", "Canon"},
      {"bmd_film_gen5", "Film Gen 5 / Wide Gamut", "Blackmagic"},
      {"davinci_intermediate", "DaVinci Intermediate", "Blackmagic"},
      {"apple_log", "Apple Log", "Apple"},
      {"linear_rec709", "Linear Rec.709", ""},
      {"linear_rec2020", "Linear Rec.2020", ""},
      {"linear_p3d65", "Linear P3-D65", ""},
      {"acescg", "ACEScg", "ACES"},
      {"aces2065", "ACES2065-1", "ACES"},
      {"acescct", "ACEScct", "ACES"},
  };
  return list;
}

// Library::ToView does not consult this list: it looks for the name among the loaded programs,
// which need an entry to match.
const std::vector<std::string>& Views() {
  static const std::vector<std::string> list{"rec709", "srgb",       "display_p3",
                                             "p3d65",  "rec2100_pq", "rec2100_hlg"};
  return list;
}

const std::vector<std::string>& Scenes() {
  static const std::vector<std::string> list{"acescg", "aces2065"};
  return list;
}

// The match is exact and case-sensitive: "acescct" passes, the label "ACEScct" does not.
bool Valid(std::string_view id) {
  return std::ranges::any_of(Inputs(), [&](const Input& in) { return in.id == id; });
}

// Unknown ids give false as well, so false alone does not prove that an id is valid.
bool Linear(std::string_view id) {
  for (std::string_view l :
       {"acescg", "aces2065", "linear_rec709", "linear_rec2020", "linear_p3d65"})
    if (id == l) return true;
  return false;
}

}  // namespace tulvo::colour
