// The engine's commands, one row each in the table in commands.cpp: its
// name, its handler (declared in the header of its file), its usage as the
// command list shows it, and its label. Dispatch, the command list (Ops)
// and the labels (Describe) are all drawn from that table, so adding a
// command is one row. Names not in it are refused as unknown.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/engine/edit/labels.h"
#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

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

struct CommandRow {
  std::string_view name;  // as op.op names it, byte for byte
  Command run;
  std::string usage;  // its fields, then what it does
  labels::Fn label;
};

// Every command that runs, in the order the command list gives them.
const std::vector<CommandRow>& CommandTable();
// The row of that name, or null.
const CommandRow* FindCommand(std::string_view name);

// An engine command and its one-line usage.
struct OpDoc {
  std::string Name;
  std::string Doc;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("Name", &OpDoc::Name), field("Doc", &OpDoc::Doc)};
  }
};
// The command list: every row of the command table with its usage, in the
// table's order.
const std::vector<OpDoc>& Ops();

// Runs the command named by op.op on the timeline; "no command %q" for a
// name it does not know.
errs::Status applyOne(const Sources& sources, Timeline& t, Op& op);

}  // namespace tulvo::engine
