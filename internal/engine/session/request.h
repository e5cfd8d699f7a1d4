// An apply request of engine commands, its answer, and the records of what
// an edit did and of the steps a timeline went through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/engine/checks/checks.h"
#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {

// Where the caller relies on a clip being; a field that is given must match.
struct Expect {
  std::optional<int64_t> at;
  std::optional<int64_t> in;
  std::optional<int64_t> len;
  std::string track;

  bool operator==(const Expect&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using E = Expect;
    return std::tuple{
        omitEmpty("at", &E::at),
        omitEmpty("in", &E::in),
        omitEmpty("len", &E::len),
        omitEmpty("track", &E::track),
    };
  }
};

struct Request {
  int64_t base_revision = 0;  // 0: no revision check
  std::string label;          // empty: the first command is described
  // Who edits, empty for the artist. The engine records it as given: the
  // layer that knows the caller sets it, so an agent cannot pass as "you".
  std::string by;
  std::string agent;
  bool dry_run = false;
  std::vector<Op> ops;
  std::map<std::string, Expect> expect;  // when given, replaces the revision check
  // Checks the base revision even when it is 0: a caller that read a new
  // timeline must not land over an edit made since. Never on the wire.
  bool exact = false;

  bool operator==(const Request&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using R = Request;
    return std::tuple{
        field("base_revision", &R::base_revision),
        field("label", &R::label),
        field("by", &R::by),
        omitEmpty("agent", &R::agent),
        field("dry_run", &R::dry_run),
        field("ops", &R::ops),
        omitEmpty("expect", &R::expect),
    };
  }
};

// What an edit did to a timeline.
struct Effects {
  int64_t duration = 0;  // change of length, after minus before
  std::vector<std::string> added;
  std::vector<std::string> removed;
  std::vector<std::string> changed;
  std::vector<std::string> moved;
  int64_t from = 0;     // first frame touched
  int64_t markers = 0;  // change of the marker count
  bool tracks_changed = false;

  bool operator==(const Effects&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using E = Effects;
    return std::tuple{
        field("duration", &E::duration), field("added", &E::added),
        field("removed", &E::removed),   field("changed", &E::changed),
        field("moved", &E::moved),       field("from", &E::from),
        field("markers", &E::markers),   omitEmpty("tracks_changed", &E::tracks_changed),
    };
  }
};

// One step as listed and logged.
struct StepInfo {
  int64_t rev = 0;
  std::string label;
  std::string by;
  std::string agent;
  std::string time;  // RFC 3339, UTC, nanoseconds
  std::vector<Op> ops;
  bool undo = false;
  int64_t yours = 0;

  bool operator==(const StepInfo&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using S = StepInfo;
    return std::tuple{
        field("rev", &S::rev),         field("label", &S::label),     field("by", &S::by),
        omitEmpty("agent", &S::agent), field("time", &S::time),       omitEmpty("ops", &S::ops),
        omitEmpty("undo", &S::undo),   omitEmpty("yours", &S::yours),
    };
  }
};

// How a request ended: landed (or would have, dry), refused because the
// timeline moved on since the caller read it, or failed.
enum class Outcome : uint8_t { ok, stale, error };
// The word an outcome is written as: "ok", "stale" or "error".
std::string_view OutcomeWord(Outcome outcome);

// The answer to a request. The timeline is the engine's own record, shared
// and never changed once handed out.
struct Result {
  // An error until an answer is made, so a forgotten one is no success.
  Outcome status = Outcome::error;
  std::string error;
  std::string hint;
  std::optional<int64_t> op_index;
  int64_t revision = 0;
  int64_t new_revision = 0;
  bool dry_run = false;
  std::optional<Effects> effects;
  std::optional<engine::Checks> checks;
  std::shared_ptr<const Timeline> timeline;
  // The timeline's compact JSON as its commit wrote it, when kept.
  std::shared_ptr<const std::string> timeline_json;
  std::vector<StepInfo> since;
  std::string into;
  std::string refused;
};

// The JSON of a result, keys in their fixed order.
void appendJSON(std::string& out, const Result& r);
// The same with the timeline's bytes left out, where timelineAt says they
// go, when the result carries them encoded.
void appendJSON(std::string& out, const Result& r, std::size_t* timelineAt);
std::string toJSON(const Result& r);

}  // namespace tulvo::engine
