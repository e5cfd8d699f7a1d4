// The agent's search over the project's sources by words, and the described
// stretches of a source that match a query.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"

namespace tulvo::tools {

// The sound of a source as its import heard it.
struct Heard {
  double level_db = 0;
  int64_t pauses = 0;
  std::vector<std::array<int64_t, 2>> pauses_at;  // quiet stretches in frames from the start
  double bpm = 0;
  double tempo_sure = 0;

  static constexpr auto fields() {
    using namespace jsonform;
    using H = Heard;
    return std::tuple{field("level_db", &H::level_db), field("pauses", &H::pauses),
                      omitEmpty("pauses_at", &H::pauses_at), omitEmpty("bpm", &H::bpm),
                      omitEmpty("tempo_sure", &H::tempo_sure)};
  }
};

// How a generated source was made, without its code.
struct HitRecipe {
  std::string generator;
  std::map<std::string, nlohmann::json> params;
  std::optional<int64_t> seed;
  bool has_code = false;

  static constexpr auto fields() {
    using namespace jsonform;
    using R = HitRecipe;
    return std::tuple{field("generator", &R::generator), omitEmpty("params", &R::params),
                      omitEmpty("seed", &R::seed), field("has_code", &R::has_code)};
  }
};

// One line said in a source, at the source's frames.
struct HitLine {
  int64_t in = 0;
  int64_t out = 0;
  std::string text;

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("in", &HitLine::in), field("out", &HitLine::out),
                      field("text", &HitLine::text)};
  }
};

// One source found: the project search's hit and what the agent needs of
// the source; heard, sheet and preparing are the caller's to fill.
struct SourceHit {
  std::string shot;  // the source's id, as the project search names it
  std::string caption;
  double luma = 0;
  std::optional<std::vector<std::string>> lines;
  std::optional<std::vector<std::string>> media;
  std::vector<engine::Shot> shots;
  std::string src;
  int64_t frames = 0;
  double fps = 0;
  int64_t width = 0;
  int64_t height = 0;
  bool still = false;
  bool sound = false;
  std::string file;
  std::vector<int64_t> shot_changes;
  std::optional<HitRecipe> recipe;
  std::optional<tools::Heard> heard;
  bool sheet = false;
  bool preparing = false;
  std::vector<HitLine> said;

  static constexpr auto fields() {
    using namespace jsonform;
    using S = SourceHit;
    return std::tuple{field("shot", &S::shot),
                      field("caption", &S::caption),
                      field("luma", &S::luma),
                      field("lines", &S::lines),
                      field("media", &S::media),
                      omitEmpty("shots", &S::shots),
                      field("src", &S::src),
                      field("frames", &S::frames),
                      field("fps", &S::fps),
                      omitEmpty("width", &S::width),
                      omitEmpty("height", &S::height),
                      omitEmpty("still", &S::still),
                      field("sound", &S::sound),
                      omitEmpty("file", &S::file),
                      omitEmpty("shot_changes", &S::shot_changes),
                      omitEmpty("recipe", &S::recipe),
                      omitEmpty("heard", &S::heard),
                      omitEmpty("sheet", &S::sheet),
                      omitEmpty("preparing", &S::preparing),
                      omitEmpty("said", &S::said)};
  }
};

// Up to n of the shots whose lower-cased text holds every word of the
// lower-cased query, in order, without their faces; the first n for an
// empty query.
std::vector<engine::Shot> shotsMatching(const std::vector<engine::Shot>& shots,
                                        std::string_view query, int64_t n);

// The project's sources, in project order, whose search text holds every
// word of the query, stopping at the limit (20 when 0 or less).
std::vector<SourceHit> FindSources(const server::Server& s, std::string_view query, int64_t limit);

}  // namespace tulvo::tools
