// The check families that Check runs, one file each. Every step takes the
// sources already at the timeline's rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "internal/engine/checks/checks.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::engine {

// A clip as the per-track pass sees it, with its neighbours in the track's
// order by at.
struct ClipCheck {
  const Sources& sources;
  const Timeline& t;
  const Track& track;
  const Clip& clip;
  const Clip* prev;  // null for the first clip of the track
  const Clip* next;  // null for the last
  std::vector<Finding>& out;
};

// A source frame restated at the timeline's rate, to the nearest frame;
// unchanged when either rate is unknown.
int64_t atRate(int64_t frame, const Source& s, double fps);

// "filter" and "font", for every clip in list order.
void filterCheck(const Sources& sources, const Clip& c, std::vector<Finding>& out);
void fontCheck(const Clip& c, std::vector<Finding>& out);

// "overlap", "gaps", "flash" and "dissolve" against the clip's neighbours.
void edgeChecks(const ClipCheck& k);

// "offline" for a missing source or one that lacks what the track plays,
// else for a clip running past its media's end. The source when the clip is
// not offline by the first rule, else null.
const Source* offlineCheck(const ClipCheck& k);

// "shot-change" for each analysis cut inside a picture clip.
void shotChanges(const ClipCheck& k, const Source& s);
// "mid-line" for each sound edge inside a transcript line.
void midLines(const ClipCheck& k, const Source& s);

// Every check of a clip's place on its track: the edges, then the title's
// or its source's checks.
void placedChecks(const ClipCheck& k);

// "sync" for a linked clip of one source that drifted from first, the first
// clip of its link in list order.
void syncCheck(const Sources& sources, const Clip& first, const Clip& x, std::vector<Finding>& out);
void syncChecks(const Sources& sources, const Timeline& t, std::vector<Finding>& out);

// "title-time" and "safe-area" for a title clip.
void titleChecks(const Timeline& t, const Clip& c, std::vector<Finding>& out);

// A picture clip's place on the timeline and the source frames it shows.
// Plain, so that runs of plays are copied as bytes.
struct Played {
  const Clip* c;
  int64_t at;
  int64_t end;
  int64_t lo;
  int64_t hi;
};
Played playOf(const Clip& c);
// How many source frames two plays both show; none or fewer when apart.
int64_t sharedFrames(const Played& a, const Played& b);

// "repeat" for a source's frames shown twice: the plays of one source in
// order by at, each checked against those before it. RepeatHull carries the
// frames seen so far, so a run can start part way through. The plays are
// head and then tail, so that a run checked again after a change keeps the
// plays before it where they are.
struct RepeatHull {
  int64_t lo = 0;
  int64_t hi = 0;
  bool operator==(const RepeatHull&) const = default;
};
// The fewest frames two plays share for the later to be a repeat of the
// earlier.
int64_t repeatLeast(const Timeline& t);
void repeatCheck(const Sources& sources, const Timeline& t, std::span<const Played> head,
                 std::span<const Played> tail, size_t j, RepeatHull& seen,
                 std::vector<Finding>& out);
void repeatChecks(const Sources& sources, const Timeline& t, std::vector<Finding>& out);

// "face-edge" for a picture that shows less than 0.7 of a face at one of a
// clip's first, middle and last frames.
void faceCheck(const Sources& sources, const Timeline& t, const Clip& c, std::vector<Finding>& out);
void faceChecks(const Sources& sources, const Timeline& t, std::vector<Finding>& out);

}  // namespace tulvo::engine
