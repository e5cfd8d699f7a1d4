// Lookups, copies and the id counter of a timeline, and a project's
// settings as agents and the page read them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/jsonform/indirect.h"

namespace tulvo::engine {

// A copy to edit: the clips are shared with the original until the copy
// writes one (clips.edit copies that one), the rest is copied by value, and
// the proposal's id reservation is shared, as it is meant to be.
Timeline Clone(const Timeline& t);
jsonform::Indirect<Motion> CloneMotion(const jsonform::Indirect<Motion>& m);

// The largest end of any clip, disabled ones included; 0 without clips.
int64_t Length(const Timeline& t);

// What the order of a timeline's clips rests on: its track ids in order.
// Settling watches the clips under it (SharedList::watch).
std::string TrackKey(const Timeline& t);
// Whether the clips are as settling left them, none written or added since
// under the same tracks: in track order, each track's by at without
// overlaps.
bool Settled(const Timeline& t);
// How many clips the list starts with that are as settling left them: all
// of them for a settled timeline, all but those written or added since when
// those are the last ones (a split's right part, a clip moved), else 0.
size_t SettledRun(const Timeline& t);
// The clips among the first run (a settled run) on the track that end after
// a and start before b, as [first, last) of their places in the list.
std::pair<size_t, size_t> ClipsOver(const Timeline& t, size_t run, std::string_view track,
                                    int64_t a, int64_t b);

// The first clip or track with the id, inside the timeline; null if none.
// The clip of a timeline given to write is its own, copied from the
// records that shared it.
Clip* clip(Timeline& t, std::string_view id);
const Clip* clip(const Timeline& t, std::string_view id);
Track* track(Timeline& t, std::string_view id);
const Track* track(const Timeline& t, std::string_view id);

// The clip and every clip sharing its link, in clip order; empty when no
// clip has the id. places, when given, gets their places in the list.
std::vector<Clip*> linked(Timeline& t, std::string_view id, std::vector<size_t>* places = nullptr);
// The places of the clips with the link, in clip order; none for an empty
// link.
std::vector<size_t> linkedPlaces(const Timeline& t, std::string_view link);

// The prefix and the next number of the timeline's counter, skipping ids
// that a proposal laid over the timeline has already reserved.
std::string newID(Timeline& t, std::string_view prefix);

// The top-most plain picture clip (no title, motion clip or adjustment
// layer) under a record frame on a video track that is on; null if none.
const Clip* TopAt(const Timeline& t, int64_t f);

// How far agents may go: "plan", "edit" or "all".
std::string Level(const Project& p);

// The project's settings with every default filled in.
nlohmann::json Settings(const Project& p);

}  // namespace tulvo::engine
