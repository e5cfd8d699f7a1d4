/*
 * Holds one fixed table from words a caller may try as a field name to the param names that can be
 * offered instead, and hands it out by reference, with no other state.
 */
#include "internal/engine/registry/keywords.h"

namespace tulvo::registry {

// Field names callers reach for (from other tools' vocabularies) and the
// param names they likely mean, best first. Only ever a suggestion.
const WordTable& synonyms() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid and later calls rebuild nothing. The order inside an entry carries meaning:
  // duration offers len before frames, and frame offers at before f. An entry may offer its own
  // key too, as mode does after blend, because some ops, such as timeline.reframe, do have a param
  // called mode.
  static const WordTable table{
      {"face", {"font"}},
      {"typeface", {"font"}},
      {"font_family", {"font"}},
      {"family", {"font"}},
      {"font_size", {"size"}},
      {"fontsize", {"size"}},
      {"colour", {"color"}},
      {"fill_color", {"color", "fill"}},
      {"text_color", {"color"}},
      {"duration", {"len", "frames"}},
      {"length", {"len"}},
      {"start", {"at", "from"}},
      {"frame", {"at", "f"}},
      {"position", {"at", "x", "y"}},
      {"end", {"to", "out"}},
      {"content", {"text"}},
      {"string", {"text"}},
      {"words", {"text"}},
      {"pos_y", {"y"}},
      {"pos_x", {"x"}},
      {"top", {"y"}},
      {"left", {"x"}},
      {"animation", {"in"}},
      {"anim", {"in"}},
      {"anim_in", {"in"}},
      {"animate_in", {"in"}},
      {"anim_out", {"out"}},
      {"outline", {"stroke"}},
      {"outline_color", {"stroke_color"}},
      {"background", {"box", "box_color"}},
      {"bg", {"box", "box_color"}},
      {"uppercase", {"upper"}},
      {"caps", {"upper"}},
      {"spacing", {"tracking"}},
      {"letter_spacing", {"tracking"}},
      {"line_height", {"leading"}},
      {"alignment", {"align"}},
      {"opacity_in", {"fade_in"}},
      {"volume", {"gain"}},
      {"db", {"gain"}},
      {"rate", {"speed", "fps"}},
      {"zoom", {"scale"}},
      {"rotation", {"rot"}},
      {"rotate", {"rot"}},
      {"id", {"clip", "marker"}},
      {"clip_id", {"clip"}},
      {"source", {"src"}},
      {"media_id", {"src"}},
      {"source_in", {"in"}},
      {"track_id", {"track"}},
      {"mode", {"blend", "mode"}},
      {"blend_mode", {"blend"}},
  };
  return table;
}

}  // namespace tulvo::registry
