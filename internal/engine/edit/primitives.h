// The operations on one timeline that the commands are built from: cutting
// and emptying, moving along, finding neighbours and partners, and
// the tracks and source range of a cut-in. They check no
// locks unless said; the commands do that before calling them.
//
// Clip pointers point into t.clips: anything that adds or removes clips
// (splitAt, clear, place, freeVideo's caller placing a clip) invalidates
// them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/edit/commands.h"
#include "internal/engine/edit/op.h"
#include "internal/engine/eval/handles.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Clip ids a ripple leaves in place, or track ids whose partners it leaves.
using IdSet = std::set<std::string, std::less<>>;

// What nextAt answers when nothing follows.
inline constexpr int64_t kNoneAfter = 1073741824;

// Cuts the first clip of the track that starts before f and ends after it:
// it keeps its id and ends at f; the right part, a new clip, starts at f.
// Right parts of one link, cut by one command, share one new link.
void splitAt(Timeline& t, std::string_view track, int64_t f, Relink& relink);

// Empties [a, b) on the track, cutting the clips that cross its edges.
void clear(Timeline& t, std::string_view track, int64_t a, int64_t b, Relink& relink);

// Every clip of the track at f or later moves by d.
void shift(Timeline& t, std::string_view track, int64_t f, int64_t d);

// Every clip of the track at f or later, but those in except, moves by d,
// and so do its linked partners elsewhere unless they are in except, on a
// track of batch or on a track that is not writable.
void rippleShift(Timeline& t, std::string_view track, int64_t f, int64_t d, const IdSet& except,
                 const IdSet& batch);

// Every marker at f or later moves by d, none below frame 0.
void shiftMarkers(Timeline& t, int64_t f, int64_t d);

// The other clip of its track that starts at its end (after) or ends at
// its start; null when none.
Clip* neighbour(Timeline& t, const Clip& c, bool after);

// The picture and sound tracks of a cut-in; either may be empty.
struct Dest {
  std::string video;
  std::string audio;
  bool operator==(const Dest&) const = default;
};
errs::Result<Dest> dest(const Timeline& t, const Source& s, const Op& op);

// The source and picture version a cut-in takes, after its range checks.
struct Range {
  const Source* source = nullptr;
  std::string media;
};
errs::Result<Range> sourceRange(const Sources& sources, const Op& op);

// Appends the cut-in's clips: a picture clip when video is given, a sound
// clip when audio is, linked when both.
void place(Timeline& t, const Source& s, std::string_view media, std::string_view video,
           std::string_view audio, int64_t in, int64_t len, int64_t at);

// The first clip of the track starting exactly at f; null when none.
Clip* clipAt(Timeline& t, std::string_view track, int64_t f);

// The clip with the id, or "no clip %s".
errs::Result<Clip*> get(Timeline& t, std::string_view id);

// The clip and every clip sharing its link, in clip order, each on a
// writable track; places, when given, gets their places in the list.
errs::Result<std::vector<Clip*>> getLinked(Timeline& t, std::string_view id,
                                           std::vector<size_t>* places = nullptr);

// The named tracks, each writable, as given; all unlocked tracks for none.
errs::Result<std::vector<std::string>> targets(const Timeline& t,
                                               const std::vector<std::string>& tracks);

// The video track a made clip over [a, b) goes on: the top unlocked video
// track other than V1 when it is free there, else a new one on top.
errs::Result<std::string> freeVideo(Timeline& t, int64_t a, int64_t b);

// The latest end of another clip of its track at or before its start; 0.
int64_t prevEnd(const Timeline& t, const Clip& c);

// The earliest start of another clip of its track at or after its end;
// kNoneAfter when none.
int64_t nextAt(const Timeline& t, const Clip& c);

}  // namespace tulvo::engine
