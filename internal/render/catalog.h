// The catalogue of named looks, fonts, camera moves, transitions, effects
// and title animations that the page reads and the agent's tools name.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::render {

// One catalogue entry.
struct Named {
  std::string id;
  std::string doc;
  bool operator==(const Named&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("id", &Named::id), field("doc", &Named::doc)};
  }
};

// The eight lists, written with their keys in alphabetical order as the
// backend writes its keyed maps.
struct Catalogue {
  std::vector<Named> looks;        // title looks, by id
  std::vector<Named> fonts;        // the editor's faces, by id
  std::vector<Named> motions;      // camera moves, table order
  std::vector<Named> transitions;  // table order
  std::vector<Named> fx;           // effect kinds, table order
  std::vector<std::string> ins;
  std::vector<std::string> outs;
  std::vector<std::string> emphases;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("emphases", &Catalogue::emphases),
                      field("fonts", &Catalogue::fonts),
                      field("fx", &Catalogue::fx),
                      field("ins", &Catalogue::ins),
                      field("looks", &Catalogue::looks),
                      field("motions", &Catalogue::motions),
                      field("outs", &Catalogue::outs),
                      field("transitions", &Catalogue::transitions)};
  }
};

// Built anew from the engine's tables on each call.
Catalogue Catalog();

}  // namespace tulvo::render
