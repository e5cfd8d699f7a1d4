/*
 * Shrinks a full clip row to what the agent needs at first: some fields are copied, the title is
 * cut to four, and looks and moves are listed by name. A key absent from the row stays absent from
 * the result.
 */
#include "internal/server/agent/tools/concise_clip.h"

namespace tulvo::tools {

nlohmann::json ConciseClip(const nlohmann::json& full) {
  nlohmann::json out = nlohmann::json::object();
  for (const char* key :
       {"src", "name", "id", "track", "at", "len", "in", "record", "title", "speed", "handles"})
    if (auto it = full.find(key); it != full.end()) out[key] = *it;
  if (auto title = full.find("title"); title != full.end() && title->is_object()) {
    nlohmann::json brief = nlohmann::json::object();
    for (const char* key : {"text", "font", "size", "y"})
      if (auto it = title->find(key); it != title->end()) brief[key] = *it;
    // Replaces the full title copied by the loop above; a title that is no object stays as copied.
    out["title"] = std::move(brief);
  }
  nlohmann::json has = nlohmann::json::array();
  for (const char* key :
       {"grade", "layer", "fx", "anim", "dissolve", "fade_in", "fade_out", "gain_db"})
    if (full.contains(key)) has.push_back(key);
  if (!has.empty()) out["has"] = std::move(has);
  return out;
}

}  // namespace tulvo::tools
