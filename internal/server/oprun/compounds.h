// Compound clips from the outside: a range of a timeline put into a nested
// timeline, a compound opened up again, and a timeline made usable as a
// source; shared by the routes and the timeline ops.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "internal/engine/session/request.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"
#include "internal/server/http/mux.h"

namespace tulvo::oprun {

// What a compound made: the nested timeline, the source that stands for it
// and the answer of the step on the parent.
struct CompoundMade {
  std::string timeline;
  std::string source;
  engine::Result result;
};

// {"result", "source", "timeline"}, the result in its own fixed order.
std::string CompoundJSON(const CompoundMade& made);

// The clips of the tracks (all when none are named) wholly inside [from,
// to) go into a new timeline that one compound clip plays; an empty by is
// the artist. A step that did not land is its error.
errs::Result<CompoundMade> MakeCompound(const server::Server& s, const std::string& timeline,
                                        int64_t from, int64_t to,
                                        const std::vector<std::string>& tracks,
                                        const std::string& name, const std::string& by);

// timeline.compound and timeline.decompose on the op's timeline.
std::map<std::string, server::OpRunner, std::less<>> compoundRunners();

// POST /api/timelines/{id}/compound, /decompose and /source.
void CompoundsModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::oprun
