// The artist's style notes: their own STYLE.md in the data folder and the
// open project's beside project.tulvo, as the agents read them and as the
// answers to an agent's style questions add to them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/server/agent/runs/records.h"
#include "internal/server/host/host.h"

namespace tulvo::setup {

struct StylePathPair {
  std::string artist;   // empty without a data folder
  std::string project;  // empty while no project engine is open
};

StylePathPair StylePaths(const server::Server& s);

// The style section a prompt opens with, from both files; empty when both
// are.
std::string StyleNote(const server::Server& s);

// What an agent reads of the style: {yours, project, note}.
nlohmann::json StyleNotes(const server::Server& s);

// Adds the answered style questions to the project's STYLE.md, one dated
// line each, starting the file when it is empty. Reports nothing: without
// a project or a file that opens, the answers are not kept.
void AddStyle(const server::Server& s, const std::vector<runs::Question>& questions,
              const std::map<std::string, std::string>& answers);

// The first lines of a project's STYLE.md the editor starts.
inline constexpr const char* kStyleOpening =
    "# Style\n\nHow this project should look, sound and move. The agent reads this every session; "
    "edit it freely.\n";

}  // namespace tulvo::setup
