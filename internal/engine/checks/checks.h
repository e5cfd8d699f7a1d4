// The fast checks run after every edit: the everyday faults of a cut found
// from the timeline and the source records alone, what a change brought in
// and cleared.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "internal/engine/eval/dissolve.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {

// One problem found. id names the problem across runs, so a finding whose
// message changes is still the same problem.
struct Finding {
  std::string id;
  std::string check;
  std::string clip;
  int64_t at = 0;
  std::string msg;

  bool operator==(const Finding&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using F = Finding;
    return std::tuple{
        field("id", &F::id), field("check", &F::check), omitEmpty("clip", &F::clip),
        field("at", &F::at), field("msg", &F::msg),
    };
  }
};

// What a change did to the findings.
struct Checks {
  std::vector<Finding> added;  // "new" in JSON
  std::vector<std::string> resolved;
  std::vector<std::string> ran;
  std::vector<std::string> not_run;

  bool operator==(const Checks&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using C = Checks;
    return std::tuple{
        field("new", &C::added),
        field("resolved", &C::resolved),
        field("ran", &C::ran),
        field("not_run", &C::not_run),
    };
  }
};

// Appends a finding: its id is check@clip, or check@at when clip is empty.
template <class... A>
void add(std::vector<Finding>& out, std::string_view check, std::string_view clip, int64_t at,
         fmt::format_string<A...> msg, A&&... values) {
  Finding f;
  f.id = std::string(check) + "@" + (clip.empty() ? std::to_string(at) : std::string(clip));
  f.check = check;
  f.clip = clip;
  f.at = at;
  f.msg = fmt::format(msg, std::forward<A>(values)...);
  out.push_back(std::move(f));
}

// The fast checks of a timeline, sorted by at. Sources are at their own
// rates. Never fails and changes neither argument.
std::vector<Finding> Check(const Sources& sources, const Timeline& t);

// The findings a change brought in and the ids it cleared, with the checks
// that ran and those that need a render.
Checks changed(std::vector<Finding> added, std::vector<std::string> resolved);

// The findings after whose id is new, and the ids of those before that are
// gone, matched by id alone.
Checks compare(const std::vector<Finding>& before, const std::vector<Finding>& after);

// The source whose picture the clip shows, or null: a plain picture clip
// that is on, on a video track that is on, of a source that is not a still.
// Sources are at the timeline's rate.
const Source* picture(const Sources& sources, const Timeline& t, const Clip& c);

}  // namespace tulvo::engine
