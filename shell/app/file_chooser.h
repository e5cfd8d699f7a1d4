// What the page's open and save dialogs ask of GTK's file chooser: the
// options of plugin:dialog|open and |save turned into a plan, checked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"

namespace tulvo::shell {

struct ChooserFilter {
  std::string name;
  std::vector<std::string> patterns;  // GTK glob patterns, one per extension
};

struct ChooserPlan {
  bool save = false, folder = false, multiple = false, createFolders = false;
  std::string title;
  std::vector<ChooserFilter> filters;
  std::string currentFolder;  // empty: GTK's own choice
  std::string currentName;    // save: the name proposed
  std::string selected;       // open: the entry to select when it is there
};

// "mov" → "*.[mM][oO][vV]", so a file's extension matches in any case;
// "*" (or nothing) matches every file.
std::string extension_pattern(std::string extension);

// The plan for the page's options; isFolder tells whether a folder is at
// a path. Fails with the text the page sees for options of a wrong shape.
errs::Result<ChooserPlan> chooser_plan(bool save, const nlohmann::json& options,
                                       const std::function<bool(const std::string&)>& isFolder);

// The page's answer for the chosen paths: null when none, else the one
// path, or the list when several were allowed.
nlohmann::json chooser_answer(const ChooserPlan& plan, const std::vector<std::string>& chosen);

}  // namespace tulvo::shell
