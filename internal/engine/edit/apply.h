// The one road by which a batch of commands changes a timeline: all of it
// on a private copy, or nothing. Also the refusal records every command
// produces and the track and order rules the commands share.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/refusal.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

using errs::Hinted;
using errs::HintOf;

// The refusal of one command of a batch.
struct EditError {
  int Index = -1;    // place of the refused command, from 0
  std::string Op;    // its name as given
  std::string Msg;   // the refusal's sentence
  std::string Hint;  // a next step; empty when there is none

  // "op 1 (trim): ...", or Msg alone when Index is below 0.
  std::string message() const;
  bool operator==(const EditError&) const = default;
};

inline const std::string& HintOf(const EditError& e) { return e.Hint; }

// What Apply answers: the new timeline or the batch's refusal.
class Applied {
 public:
  Applied(Timeline t) : v_(std::move(t)) {}
  Applied(EditError e) : v_(std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  Timeline& timeline() { return std::get<0>(v_); }
  const Timeline& timeline() const { return std::get<0>(v_); }
  const EditError& error() const { return std::get<1>(v_); }

 private:
  std::variant<Timeline, EditError> v_;
};

// Applies the commands to a copy of the timeline; the one given is never
// changed.
Applied Apply(const Sources& sources, const Timeline& t, const std::vector<Op>& ops);

// Applies the commands in place to a timeline the caller owns privately;
// none on success. After a refusal the timeline is part-changed and is to
// be dropped.
std::optional<EditError> applyOn(const Sources& sources, Timeline& t, const std::vector<Op>& ops);
// The same for one command, its refusal at index 0.
std::optional<EditError> applyOn(const Sources& sources, Timeline& t, const Op& op);

// Clips by the place of their track, then by at (stable); markers by at.
void normalize(Timeline& t);

// The rules every timeline keeps after each command, checked clip by clip
// in normalised order; the first broken one is the refusal.
errs::Status invariants(const Timeline& t);

// normalize, then invariants.
errs::Status settle(Timeline& t);

// The track exists and is not locked.
errs::Status writable(const Timeline& t, std::string_view track);

// Ids of the unlocked tracks of the kind ("video", "audio", or "" for
// every kind), in track order.
std::vector<std::string> unlocked(const Timeline& t, std::string_view kind);

// The title looks sorted by name, each "name (its doc)", joined by "; ".
std::string LooksDoc();

}  // namespace tulvo::engine
