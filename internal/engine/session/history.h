// The undo history of a timeline as the page and agents read it, and as it
// is kept in the project folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/request.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {

struct History {
  int64_t revision = 0;
  std::vector<StepInfo> steps;
  std::string undo;           // label of the step Undo takes back
  std::string redo;           // label of the step Redo makes again
  std::vector<int64_t> back;  // revisions BackTo accepts, ascending

  bool operator==(const History&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using H = History;
    return std::tuple{
        field("revision", &H::revision), field("steps", &H::steps), omitEmpty("undo", &H::undo),
        omitEmpty("redo", &H::redo),     field("back", &H::back),
    };
  }
};

// One undo or redo step in history/<id>/index.json; before and after name
// the state files holding the timeline on either side of it.
struct diskStep {
  int64_t rev = 0;
  std::string label;
  std::string by;
  std::string agent;
  std::string time;
  std::vector<Op> ops;
  std::string before;
  std::string after;

  static constexpr auto fields() {
    using namespace jsonform;
    using S = diskStep;
    return std::tuple{
        field("rev", &S::rev),           field("label", &S::label),     field("by", &S::by),
        omitEmpty("agent", &S::agent),   field("time", &S::time),       omitEmpty("ops", &S::ops),
        omitEmpty("before", &S::before), omitEmpty("after", &S::after),
    };
  }
};

// The body of history/<id>/index.json.
struct diskHistory {
  int64_t rev = 0;
  std::string updated;  // the current timeline's updated when written
  std::vector<diskStep> undo;
  std::vector<diskStep> redo;
  std::vector<StepInfo> log;

  static constexpr auto fields() {
    using namespace jsonform;
    using H = diskHistory;
    return std::tuple{
        field("rev", &H::rev),   field("updated", &H::updated), field("undo", &H::undo),
        field("redo", &H::redo), field("log", &H::log),
    };
  }
};

// Where a text lies in the bytes of an index as read; empty for none.
struct indexPart {
  size_t at = 0;
  size_t size = 0;
  bool empty() const { return size == 0; }
};

// One entry of history/<id>/index.json as an open reads it: its commands
// stay the text they are stored in, read when something asks for them,
// and its own bytes are kept to be written again as they are.
// Its texts lie in the index it was read from.
struct indexEntry {
  int64_t rev = 0;
  std::string_view label;
  std::string_view by;
  std::string_view agent;
  std::string_view time;
  indexPart ops;                   // the commands' JSON list
  std::string_view before, after;  // an undo or redo entry's state files
  int64_t yours = 0;               // a log entry's
  indexPart text;                  // the entry's bytes; empty to encode afresh
};

// history/<id>/index.json as an open reads it.
struct indexRead {
  int64_t rev = 0;
  std::string updated;
  std::vector<indexEntry> undo;
  std::vector<indexEntry> redo;
  std::vector<indexEntry> log;
  // What the entries' parts lie in, shared with the steps made of them.
  std::shared_ptr<const std::string> bytes;
  // The entries' texts that are not in those bytes as they stand (the
  // unescaped ones).
  std::deque<std::string> owned;

  std::string_view of(indexPart p) const {
    return p.empty() ? std::string_view{} : std::string_view(*bytes).substr(p.at, p.size);
  }
};

// Fills h from the text of history/<id>/index.json, refusing it as the
// diskHistory record's reader would, and finding a damaged command's
// syntax but not its fields (the reader finds those when the commands are
// read). With twins, a log entry that holds what an undo or redo entry
// holds (the same step) is left without its commands, and its twin is that
// entry's place among the undo then redo entries plus one; 0 for the other
// entries.
errs::Status readIndex(std::string_view text, indexRead& h, std::vector<size_t>* twins = nullptr);

// What an open needs of history/<id>/index.json before its steps are built:
// its revision, the updated of the timeline it was written with, and the
// state files the newest step names (the last undo entry's, or the last
// redo entry's when there is no undo), empty when there is no step.
struct indexHead {
  int64_t rev = 0;
  std::string updated;
  bool steps = false;
  bool redo = false;  // the newest step is a redo entry
  std::string before, after;
};

// Reads the head of an index in the form the editor writes (its five keys
// in the writer's order, the newest step's keys unescaped and given once);
// false for any other text, which readIndex settles. The other entries are
// only passed over by their brackets and quotes, so an index can have a
// good head and still be refused by readIndex.
bool readHead(const std::string& text, indexHead& out);

// Whether laid-out JSON is the compact text with whitespace between its
// tokens.
bool layoutOf(std::string_view laid, std::string_view compact);

// A stored copy of a timeline from just before an edit that can take
// material out of it.
struct SnapshotInfo {
  int64_t rev = 0;     // the revision before the edit; the file's name
  std::string before;  // the label of that edit
  std::string by;
  std::string time;
  int64_t length = 0;
  int64_t clips = 0;

  bool operator==(const SnapshotInfo&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using S = SnapshotInfo;
    return std::tuple{
        field("rev", &S::rev),   field("before", &S::before), field("by", &S::by),
        field("time", &S::time), field("length", &S::length), field("clips", &S::clips),
    };
  }
};

// The body of snapshots/<id>/<rev>.json.
struct snapFile {
  int64_t rev = 0;
  std::string before;
  std::string by;
  std::string time;
  int64_t length = 0;
  int64_t clips = 0;
  std::optional<Timeline> timeline;

  static constexpr auto fields() {
    using namespace jsonform;
    using S = snapFile;
    return std::tuple{
        field("rev", &S::rev),
        field("before", &S::before),
        field("by", &S::by),
        field("time", &S::time),
        field("length", &S::length),
        field("clips", &S::clips),
        omitEmpty("timeline", &S::timeline),
    };
  }
};

}  // namespace tulvo::engine
