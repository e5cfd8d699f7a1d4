// The word search over a project's sources: each source's searchable text
// and the record a found source is answered with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/jsonform/record.h"

namespace tulvo::projects {

// One source the search found.
struct Hit {
  std::string shot;  // the source's id
  std::string caption;
  double luma = 0;                                // the index's mean grey level
  std::optional<std::vector<std::string>> lines;  // transcript texts; null for none
  std::optional<std::vector<std::string>> media;  // "key (kind: label)" each; null for none
  std::vector<engine::Shot> shots;

  static constexpr auto fields() {
    using namespace jsonform;
    using H = Hit;
    return std::tuple{field("shot", &H::shot),   field("caption", &H::caption),
                      field("luma", &H::luma),   field("lines", &H::lines),
                      field("media", &H::media), omitEmpty("shots", &H::shots)};
  }
};

// The source's id, name, caption, transcript lines, media labels and shot
// texts, joined by " · " and lower-cased.
std::string ShotText(const engine::Source& s);
Hit ToHit(const engine::Source& s);

// The sources of the list, in its order, whose text holds every word of the
// query (split at white space, case ignored); only those among ids when
// ids are given. An empty query matches them all.
std::vector<Hit> Search(const std::vector<engine::Source>& sources, std::string_view query,
                        const std::vector<std::string>& ids);

}  // namespace tulvo::projects
