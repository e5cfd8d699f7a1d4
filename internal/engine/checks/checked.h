// The findings of one timeline record kept clip by clip, so the checks of
// the next record run again only where it differs: the clips it changed,
// their neighbours on the track, their links and what their sources show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/engine/checks/check_steps.h"
#include "internal/engine/checks/checks.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::engine {

class Checked {
 public:
  using Record = std::shared_ptr<const Timeline>;

  // Runs every check on the record.
  Checked(const Sources& sources, Record t);

  const Record& of() const { return of_; }
  // Whether these ran against this very table of sources.
  bool ranWith(const Sources& sources) const { return given_.same(sources); }
  // The findings as Check gives them: sorted by at, stable.
  std::vector<Finding> list() const;

  // What changes in the findings from this record to another: the checks
  // run again where the other differs, or everywhere when the sources, the
  // rate, the frame or the tracks are not the same.
  class Delta;
  Delta to(const Sources& sources, Record next) const;
  // How the checks change, as compare tells it for the two whole lists.
  Checks compare(const Delta& d) const;
  // Becomes the findings of the delta's record.
  void take(Delta d);

  // The passes that find, each kept apart for every clip.
  enum Pass { kOwn, kPlaced, kSync, kRepeat, kFace, kPasses };
  // A clip's place in the list, its track's index, whether it is a picture
  // that the repeat and face passes see or has a dissolve, and what each
  // pass found for it.
  struct Unit {
    const Clip* clip = nullptr;
    int track = -1;
    bool picture = false;
    bool dissolves = false;
    std::array<std::vector<Finding>, kPasses> found;
  };
  // A clip in order by at on its track or among its source's plays, ties
  // kept in list order. Plain, so that runs of entries are copied as bytes.
  struct Entry {
    int64_t at;
    int index;
    auto operator<=>(const Entry&) const = default;
  };
  using Order = std::vector<Entry>;
  // A source's picture clips in order, each with what it plays and the
  // frames its plays show up to it.
  struct Plays {
    Order order;
    std::vector<Played> played;
    std::vector<RepeatHull> seen;
  };
  // A source's plays from the first one that changed, at from, taking the
  // place of as many old ones as replaced: the plays before and after
  // those stay as they are.
  struct PlaysFrom {
    std::size_t from = 0;
    Plays tail;
    std::size_t replaced = 0;
  };

 private:
  Sources given_;
  Sources at_;  // given_ at the record's rate
  Record of_;
  std::vector<Unit> units_;                   // in list order
  std::vector<Order> tracks_;                 // by track index
  std::vector<int> dissolving_;               // by track index: how many clips have a dissolve
  std::map<std::string, Plays> plays_;        // by source id
  std::unordered_map<std::string, int> ids_;  // how many findings have each id
  // With two tracks of one id every run is a whole one, kept as Check gives it.
  std::optional<std::vector<Finding>> whole_;

  const Unit& unitOf(const Delta& d, int index) const;
  void placedAgain(Delta& d, int track, const Order& order) const;
  void repeatAgain(Delta& d, const std::string& src, std::size_t from, Order tail) const;
};

class Checked::Delta {
 public:
  Delta() = default;

 private:
  friend class Checked;
  Record next;
  std::unique_ptr<Checked> whole;  // set when everything ran again
  std::vector<int> toNew;          // old index to new, -1 for a clip gone
  std::vector<int> toOld;          // new index to old, -1 for a clip new here
  std::vector<int> gone;           // old indices
  bool moved = false;              // a clip still there is at another index
  std::map<int, Unit> fresh;       // the new clips' units by new index
  struct Redo {
    int index = 0;  // new index
    Pass pass = kOwn;
    std::vector<Finding> found;
  };
  std::vector<Redo> redo;
  std::map<int, Order> tracks;             // the orders of the tracks touched
  std::map<std::string, PlaysFrom> plays;  // and of the sources touched
};

}  // namespace tulvo::engine
