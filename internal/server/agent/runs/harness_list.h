// The agents the page may pick: the built-in rows and the custom agents of
// agents.json, each with whether it can run now.
#pragma once

#include <string>
#include <vector>

#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/records.h"

namespace tulvo::runs {

// One agent program the backend can run. status: "ready", "signin" or
// "missing".
struct Harness {
  std::string id;
  std::string name;
  std::string status;
  std::string note;
  std::vector<ModelOpt> models;
  std::string model;
  bool custom = false;

  static constexpr auto fields() {
    using namespace jsonform;
    using H = Harness;
    return std::tuple{field("id", &H::id),
                      field("name", &H::name),
                      field("status", &H::status),
                      omitEmpty("note", &H::note),
                      field("models", &H::models),
                      omitEmpty("model", &H::model),
                      omitEmpty("custom", &H::custom)};
  }
};

// What GET /api/agents answers.
struct HarnessList {
  std::vector<Harness> harnesses;
  std::string defaultAgent;  // the key "default"

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("harnesses", &HarnessList::harnesses),
                      field("default", &HarnessList::defaultAgent)};
  }
};

// The rows in order: Claude Code, Codex, Gemini CLI, then the agents file's
// usable entries. Claude Code's row is what its program tells (info), which
// may start the built-in agent; the others take the models their programs
// reported.
std::vector<Harness> Harnesses(Agents& a);

// The rows with the default the page offers first.
HarnessList ListHarnesses(Agents& a);

}  // namespace tulvo::runs
