// The records of agent runs: a run (one turn of a conversation), its steps
// and cards, and what the agent reports when a turn ends. They are what the
// page receives, what tools and scripts read and what thread files hold.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"

namespace tulvo::runs {

using RunStatus = std::string;   // a state of the run machine
using StepStatus = std::string;  // a state of the step, card or pause machine

// A time that was never set is written as this, never left out. Times are
// RFC 3339 texts in UTC.
inline constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

// True for an active state of the run machine only.
bool Active(std::string_view s);
// True when a card waits on the artist.
bool Waiting(std::string_view s);

// A choice on an ask card, in the order the agent gave them.
struct AskOption {
  std::string id;    // sent back to the agent
  std::string name;  // the label
  std::string kind;  // allow_once, allow_always, reject_once or reject_always

  bool operator==(const AskOption&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("id", &AskOption::id), field("name", &AskOption::name),
                      field("kind", &AskOption::kind)};
  }
};

struct QuestionOption {
  std::string label;
  std::string description;
  std::string preview;

  bool operator==(const QuestionOption&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using O = QuestionOption;
    return std::tuple{field("label", &O::label), field("description", &O::description),
                      omitEmpty("preview", &O::preview)};
  }
};

// One question on a question card.
struct Question {
  std::string question;
  std::string header;
  std::vector<QuestionOption> options;
  bool multiSelect = false;

  // The label marked "(Recommended)" in any case, else the first one;
  // empty without options.
  std::string Recommended() const;

  bool operator==(const Question&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using Q = Question;
    return std::tuple{field("question", &Q::question), field("header", &Q::header),
                      field("options", &Q::options), field("multiSelect", &Q::multiSelect)};
  }
};

// The artist's answer to a card.
struct AskAnswer {
  std::string option;  // an ask card's option id, or a plan's approve, edit or reject
  std::map<std::string, std::string> answers;  // question to chosen label
  std::map<std::string, nlohmann::json> annotations;
  std::string note;

  static constexpr auto fields() {
    using namespace jsonform;
    using A = AskAnswer;
    return std::tuple{field("option", &A::option), field("answers", &A::answers),
                      field("annotations", &A::annotations), field("note", &A::note)};
  }
};

// The cloud model's refusal that ended a house-agent turn, or an agent's
// that needs signing in.
struct Refusal {
  std::string code;  // "unreachable" when the service was out of reach, "signin"
  bool can_add_credits = false;
  double credits = 0;
  std::string resets;

  static constexpr auto fields() {
    using namespace jsonform;
    using R = Refusal;
    return std::tuple{field("code", &R::code), field("can_add_credits", &R::can_add_credits),
                      omitEmpty("credits", &R::credits), omitEmpty("resets", &R::resets)};
  }
};

// The context use an agent reports.
struct Usage {
  int64_t used = 0;
  int64_t size = 0;
  double pct = 0;

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("used", &Usage::used), field("size", &Usage::size),
                      field("pct", &Usage::pct)};
  }
};

// The token counts an agent reports for a turn.
struct Tokens {
  int64_t input = 0;
  int64_t cached = 0;
  int64_t output = 0;
  int64_t searches = 0;

  static constexpr auto fields() {
    using namespace jsonform;
    using T = Tokens;
    return std::tuple{field("input", &T::input), field("cached", &T::cached),
                      field("output", &T::output), omitEmpty("searches", &T::searches)};
  }
};

// One thing a run did or waits on. Its kind picks the machine of its
// status: tool uses step, pause uses pause, every other kind card.
struct Step {
  std::string kind;
  std::string tool;  // the tool's name, or what a need needs
  std::string text;
  StepStatus status;
  std::string id;  // the agent's tool-call id, or a card's ask id
  std::string time{kZeroTime};
  std::string image;
  std::vector<AskOption> options;
  std::vector<Question> questions;
  std::map<std::string, std::string> answers;
  std::string note;
  std::optional<std::string> until;  // when a paused turn carried on

  // Moves status through the machine of the step's kind.
  void To(std::string_view status);

  static constexpr auto fields() {
    using namespace jsonform;
    using S = Step;
    return std::tuple{field("kind", &S::kind),
                      omitEmpty("tool", &S::tool),
                      field("text", &S::text),
                      omitEmpty("status", &S::status),
                      omitEmpty("id", &S::id),
                      field("time", &S::time),
                      omitEmpty("image", &S::image),
                      omitEmpty("options", &S::options),
                      omitEmpty("questions", &S::questions),
                      omitEmpty("answers", &S::answers),
                      omitEmpty("note", &S::note),
                      omitEmpty("until", &S::until)};
  }
};

// One turn of a conversation.
struct Run {
  std::string id;
  std::string thread;  // the conversation's first run; empty: the run's own id
  std::string timeline;
  std::string agent;
  std::string prompt;
  RunStatus status;
  std::string error;
  std::optional<Refusal> refusal;
  std::vector<Step> steps;  // written as [] when there are none
  std::string proposal;
  std::string started{kZeroTime};
  std::string ended{kZeroTime};
  std::string session;
  std::string model;
  std::string effort;
  std::optional<Usage> usage;
  std::optional<Tokens> tokens;
  double credits = 0;
  std::string again;
  std::vector<std::string> images;
  bool plan = false;
  std::map<std::string, std::string> variants;  // variant name to proposal id
  int64_t ToolCalls = 0;                        // kept in memory only

  // Moves status through the run machine.
  void To(std::string_view status);
  // The variant name that holds the proposal id; empty when none does.
  std::string VariantOf(std::string_view proposal) const;

  static constexpr auto fields() {
    using namespace jsonform;
    using R = Run;
    return std::tuple{field("id", &R::id),
                      field("thread", &R::thread),
                      field("timeline", &R::timeline),
                      field("agent", &R::agent),
                      field("prompt", &R::prompt),
                      field("status", &R::status),
                      omitEmpty("error", &R::error),
                      omitEmpty("refusal", &R::refusal),
                      field("steps", &R::steps),
                      omitEmpty("proposal", &R::proposal),
                      field("started", &R::started),
                      field("ended", &R::ended),
                      omitEmpty("session", &R::session),
                      omitEmpty("model", &R::model),
                      omitEmpty("effort", &R::effort),
                      omitEmpty("usage", &R::usage),
                      omitEmpty("tokens", &R::tokens),
                      omitEmpty("credits", &R::credits),
                      omitEmpty("again", &R::again),
                      omitEmpty("images", &R::images),
                      omitEmpty("plan", &R::plan),
                      omitEmpty("variants", &R::variants)};
  }
};

// A copy of the run without its steps and pictures, for a reader that
// needs neither or takes only some; r keeps them.
Run HeadOf(Run& r);

// Calls f with the run while its pictures are the given ones, then puts
// its own back.
template <class F>
void WithPictures(Run& r, std::vector<std::string>& pictures, F&& f) {
  struct swapped {
    Run& r;
    std::vector<std::string>& other;
    ~swapped() { r.images.swap(other); }
  } back{r, pictures};
  r.images.swap(pictures);
  f(static_cast<const Run&>(r));
}

// One agent program a run can start; also an entry of the agents file.
struct AgentSpec {
  std::string id;
  std::string name;
  std::string command;  // a bare name looked up on the machine, or a path
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // laid over everything inherited

  static constexpr auto fields() {
    using namespace jsonform;
    using A = AgentSpec;
    return std::tuple{field("id", &A::id), field("name", &A::name), field("command", &A::command),
                      omitEmpty("args", &A::args), omitEmpty("env", &A::env)};
  }
};

// A model an agent program offers.
struct ModelOpt {
  std::string id;
  std::string name;
  std::string note;
  std::vector<std::string> efforts;  // the effort levels it takes

  static constexpr auto fields() {
    using namespace jsonform;
    using M = ModelOpt;
    return std::tuple{field("id", &M::id), field("name", &M::name), omitEmpty("note", &M::note),
                      omitEmpty("efforts", &M::efforts)};
  }
};

}  // namespace tulvo::runs
