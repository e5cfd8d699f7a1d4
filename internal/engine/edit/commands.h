// Dispatch of one engine command by its name. A command is a handler
// declared in the header of its file; adding one is one row of the table
// in commands.cpp. Names not in that table are refused as unknown.
#pragma once

#include <map>
#include <string>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Old link id to the new one given to right-hand pieces when one command
// cuts linked clips, so those pieces stay linked among themselves.
using Relink = std::map<std::string, std::string>;

// What one command works with. The timeline is the batch's private copy
// and the command record a copy the command may fill defaults into.
struct Ctx {
  const Sources& sources;  // at the timeline's rate
  Timeline& t;
  Op& op;
  Relink relink;  // empty at the start of every command
};

using Command = errs::Status (*)(Ctx&);

// Runs the command named by op.op on the timeline; "no command %q" for a
// name it does not know.
errs::Status applyOne(const Sources& sources, Timeline& t, Op& op);

}  // namespace tulvo::engine
