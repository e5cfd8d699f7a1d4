// Proposals: engine commands of an agent or a script laid over a live
// timeline until they are kept as one step or discarded, and their file
// proposals/<id>.json.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/engine/checks/brief.h"
#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/op.h"
#include "internal/engine/model/mint.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/session/request.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {

struct Reach;

// One run of consecutive commands and who added it.
struct Batch {
  int64_t n = 0;
  std::string label;
  std::string by;
  std::string at;
  // The live revision when the batch joined, so undo can tell it from live
  // steps by an order the engine owns rather than by the clock.
  int64_t rev = 0;

  bool operator==(const Batch&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using B = Batch;
    return std::tuple{field("n", &B::n), field("label", &B::label), omitEmpty("by", &B::by),
                      omitEmpty("at", &B::at), omitEmpty("rev", &B::rev)};
  }
};

// A batch that no longer fits, and why.
struct Misfit {
  std::string label;
  std::string by;
  std::string kind;  // "gone", "locked", "room" or "other"
  std::string clip;
  std::string why;

  bool operator==(const Misfit&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using M = Misfit;
    return std::tuple{field("label", &M::label), omitEmpty("by", &M::by), field("kind", &M::kind),
                      omitEmpty("clip", &M::clip), field("why", &M::why)};
  }
};

// A batch taken back out of a proposal, next to put back last.
struct Undone {
  Batch batch;
  std::vector<Op> ops;
  std::string when;
  int64_t rev = 0;  // the live revision when it was taken out

  bool operator==(const Undone&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using U = Undone;
    return std::tuple{field("batch", &U::batch), field("ops", &U::ops), field("when", &U::when),
                      omitEmpty("rev", &U::rev)};
  }
};

struct ProposeRequest {
  std::string proposal;
  std::string run;
  std::string by;
  std::string agent;
  std::string label;
  std::string why;
  std::vector<Op> ops;
  bool dry_run = false;

  static constexpr auto fields() {
    using namespace jsonform;
    using R = ProposeRequest;
    return std::tuple{
        field("proposal", &R::proposal), field("run", &R::run),        field("by", &R::by),
        omitEmpty("agent", &R::agent),   field("label", &R::label),    field("why", &R::why),
        field("ops", &R::ops),           field("dry_run", &R::dry_run)};
  }
};

// One batch located in a proposal's commands; index -1 for the commands no
// batch covers.
struct span {
  Batch batch;
  int64_t index = -1;
  size_t from = 0;
  size_t to = 0;
};

struct Proposal {
  std::string id;
  std::string timeline;
  std::string run;
  std::string by;
  std::string agent;
  std::string label;
  std::string status;
  std::string error;
  std::string hint;
  std::vector<Op> ops;
  std::vector<std::string> why;
  std::vector<std::string> steps;
  std::string created;
  std::string updated;
  std::optional<Effects> effects;
  std::optional<engine::Checks> checks;
  int64_t kept_revision = 0;
  bool draft = false;
  int64_t revision = 0;
  std::optional<Timeline> after;
  std::vector<std::string> media;
  std::vector<BriefItem> brief;
  int64_t mint = 0;
  // Whether mint holds the counter fixed at the making, which may be 0;
  // not saved: every proposal read from its file has it fixed.
  bool minted = false;
  std::vector<std::string> made;
  std::vector<Batch> batches;
  std::vector<Misfit> misfits;
  std::vector<Undone> undone;

  // The id counter after the last laying; not saved.
  int64_t top = 0;
  // The live record of the last laying and what that laying read of it,
  // while open; not saved.
  std::shared_ptr<const Timeline> over;
  std::shared_ptr<const Reach> reach;
  // The sources the checks last ran with; not saved.
  Sources checkedWith;

  std::vector<span> spans() const;
  // The number of the artist's batches.
  int64_t Yours() const;
  // Cuts the batches to the first count commands.
  void truncateBatches(size_t count);
  // Fixes the id counter at the base's unless it is fixed already.
  void fixMint(const Timeline& base);
  // Takes the other's counter, fixed or not.
  void mintOf(const Proposal& other) {
    mint = other.mint;
    minted = other.minted;
  }

  static constexpr auto fields() {
    using namespace jsonform;
    using P = Proposal;
    return std::tuple{
        field("id", &P::id),
        field("timeline", &P::timeline),
        omitEmpty("run", &P::run),
        field("by", &P::by),
        omitEmpty("agent", &P::agent),
        field("label", &P::label),
        field("status", &P::status),
        omitEmpty("error", &P::error),
        omitEmpty("hint", &P::hint),
        field("ops", &P::ops),
        field("why", &P::why),
        field("steps", &P::steps),
        field("created", &P::created),
        field("updated", &P::updated),
        omitEmpty("effects", &P::effects),
        omitEmpty("checks", &P::checks),
        omitEmpty("kept_revision", &P::kept_revision),
        omitEmpty("draft", &P::draft),
        field("revision", &P::revision),
        omitEmpty("after", &P::after),
        omitEmpty("media", &P::media),
        omitEmpty("brief", &P::brief),
        omitEmpty("mint", &P::mint),
        omitEmpty("made", &P::made),
        omitEmpty("batches", &P::batches),
        omitEmpty("misfits", &P::misfits),
        omitEmpty("undone", &P::undone),
    };
  }
};

// Applies the commands to a copy of the timeline with the mint attached,
// so the ids they make skip what the mint has taken; on success the mint's
// counter moves on to where the copy's ended.
// With a reach, notes in it what each command may read.
Applied applyThrough(const Sources& sources, const Timeline& t, const std::vector<Op>& ops,
                     const std::shared_ptr<Mint>& mint, Reach* reach = nullptr);

// The kind of a misfit by the words of its failure.
std::string misfitKind(std::string_view why);

// What a proposal operation answers besides an error: the result and the
// proposal (a copy) it concerns, if any.
struct Proposed {
  engine::Result result;
  std::optional<Proposal> proposal;
};

// Keep after refit: Keep's result with the misfits refit dropped.
struct KeptFitting {
  engine::Result result;
  std::vector<Misfit> misfits;
};

}  // namespace tulvo::engine
