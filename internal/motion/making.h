// Making compositions from starters or from a page, giving them their own
// copies of the libraries and fonts their pages name, and writing a change
// to one of their files into a new revision beside them.
#pragma once

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::motion {

// One replacement in a text file: old must occur exactly once.
struct Edit {
  std::string old;
  std::string new_;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("old", &Edit::old), field("new", &Edit::new_)};
  }
};

// The folders, after the embedded ones, in which the fonts a page names
// are sought. Set once at start, before any request is served; by default
// there are none.
void SetProjectFonts(std::function<std::vector<std::string>()> folders);

// A folder name free in the project's Motion folder, made of the wanted
// name's letters, digits, blanks, '_', '.' and '-' ("motion" when none are
// left), with -2, -3, ... added while taken.
std::string FreeName(const std::string& project, const std::string& wanted);

// Makes a composition from the starter's files or from the page, exactly
// one of which is given, under a free name made from wanted, and gives it
// its copies; answers the name.
errs::Result<std::string> Create(const std::string& project, const std::string& wanted,
                                 const std::string& starter, const std::string& html);

// True when the composition's index.html is byte for byte the starter's.
bool FromStarter(const std::string& project, const std::string& name, const std::string& starter);

// Copies into the composition every embedded library and font (and font of
// the projects' font folders) that its pages name and it has no copy of yet.
errs::Status Vendor(const std::string& dir);

// Writes the change to one file of the composition (index.html when path
// is empty) into a new revision {base}-r{N} beside it: text as the whole
// new content when whole is set, else the edits applied in order. The
// composition itself is left as it was; answers the revision's name.
errs::Result<std::string> Revise(const std::string& project, const std::string& name,
                                 const std::string& path, const std::string& text, bool whole,
                                 const std::vector<Edit>& edits);

}  // namespace tulvo::motion
