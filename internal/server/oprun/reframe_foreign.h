// A cut taken from another project folder for a reframe: its timeline read
// from that folder's files, its sources matched to this project's by file
// or brought in where their files lie, and the motion compositions it uses
// copied into this project's Motion folder.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// The other project's timeline, its sources and compositions made this
// project's, with the warnings to give.
struct ForeignCut {
  engine::Timeline timeline;
  std::vector<std::string> warnings;
};

// The timeline wanted (by id or name; empty: the first) of the project in
// folder, with its clips pointing at this project's sources. The names of
// the compositions copied here go into copied.
errs::Result<ForeignCut> foreignTimeline(const server::OpCall& c, const std::string& folder,
                                         const std::string& wanted, std::set<std::string>& copied);

// Copies the composition name of from's Motion folder into to's, as name,
// name-2, … (an existing one with the same index.html is taken as it is);
// the name used here.
errs::Result<std::string> copyComposition(const std::string& from, const std::string& to,
                                          const std::string& name);

// Whether both files read and hold the same bytes.
bool sameFile(const std::string& a, const std::string& b);

// Brings the file into the project as a source in the bin, through the
// import queue, and waits until it is in; its source id.
errs::Result<std::string> BringIn(const server::Server& s, const std::shared_ptr<engine::Engine>& e,
                                  const std::string& path, const engine::Bin& bin);

// The path with "." and ".." resolved and no trailing slash, as paths are
// compared.
std::string cleanedPath(const std::string& path);

// A folder-safe id of a text: spaces become "-", lower case, unsafe
// characters dropped, "-" and "." trimmed from both ends.
std::string safeID(std::string_view text);

}  // namespace tulvo::oprun
