/*
 * Finds the command's table row by the op's name and lets that row build the label; a name without
 * a row becomes its own label.
 */
#include "internal/engine/edit/describe.h"

#include "internal/engine/edit/commands.h"

namespace tulvo::engine {

namespace {

std::string spaced(std::string name) {
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

}  // namespace

std::string Describe(const Timeline& t, const Sources& sources, const Op& o) {
  if (const CommandRow* row = FindCommand(o.op)) return row->label({t, sources, o});
  return spaced(o.op);
}

}  // namespace tulvo::engine
