// The host-level ops: listing, opening and closing projects, asking a
// project's agent and following its runs, and reading or restarting the
// host. All carry the permission "app", so the op route serves them even
// with no project open.
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

namespace {

// Kept here rather than among the shared params: only these ops name a
// project other than the caller's.
Param project() {
  // Optional in every op that takes it, so a call that names no project is valid and means the
  // caller's own.
  return MakeParam("project", "string",
                   "The project: its id, folder or name (default the caller's own)");
}

// Required wherever it is used: a call without it is refused with "run" as the field at fault.
Param run() { return MakeParam("run", "string", "The run's id").Mandatory(); }

}  // namespace

// The order here is fixed: the test expects these ops at the head of the registry in this very
// sequence. It also expects each op to declare exactly one thing, either read or written.
std::vector<OpDef> appOps() {
  std::vector<OpDef> ops;
  // With an empty param list the definition is written to JSON with params as null, while its
  // reads, writes and examples stay lists.
  ops.push_back(call("project.list",
                     "The projects open now, each with its id, name, folder, state (working, "
                     "rendering, needs, failed, done, idle) and its running conversations",
                     "app", {})
                    .reads({"projects"})
                    .ex({{{}, "What is open"}}));
  // A path of nothing but spaces is refused just like a missing one.
  ops.push_back(
      call("project.open",
           "Open a project beside the ones open, without stopping or switching anything; "
           "one open already is answered as it is",
           "app",
           {MakeParam("path", "path", "The project's folder (or its project.tulvo), a full path")
                .Mandatory(),
            MakeParam("force", "bool", "Open it even though another editor says it has it open")})
          .writes({"projects"})
          .ex({{{{"path", "/Volumes/Work/Trailer"}}, "Open the trailer"}}));
  // Nothing is mandatory, so an empty call is valid and closes the caller's own project. The two
  // examples show the difference stop makes: without it the op is refused while work is going on,
  // with it that work is stopped.
  ops.push_back(
      call("project.close",
           "Close a project. Closing is the one thing that stops a project's work: with "
           "its agent, renders or imports still going it is refused unless stop is true",
           "app", {project(), MakeParam("stop", "bool", "Stop what still works in it and close")})
          .writes({"projects"})
          .ex({{{{"project", "Trailer"}}, "Close the trailer once it is idle"},
               {{{"project", "Trailer"}, {"stop", true}}, "Close it now"}}));
  // Only the prompt is mandatory. Leaving thread out starts a new conversation and giving it adds
  // a turn to that one. The op answers with the run and not with the agent's reply, so a caller
  // has to follow up with agent.runs. effort is held to its four words, while agent is a free
  // string because the ids are listed elsewhere.
  ops.push_back(
      call("agent.ask",
           "Ask the project's agent something: a new conversation, or the next turn of one. "
           "Answers the run at once; agent.runs follows it",
           "app",
           {project(), MakeParam("prompt", "string", "What to ask").Mandatory(),
            MakeParam("thread", "string", "Carry on this conversation"),
            MakeParam("timeline", "string",
                      "The timeline it works on (default the one the project shows)"),
            MakeParam("plan", "bool", "Plan first and wait for the artist to approve"),
            MakeParam("agent", "string",
                      "Which agent answers, by id (tulvo.agents() lists them; default claude; a "
                      "conversation keeps its own)"),
            EnumParam("effort", "How hard it thinks", {"low", "medium", "high", "max"})})
          .writes({"runs"})
          .ex({{{{"project", "Trailer"}, {"prompt", "Tighten the opening to 30 seconds"}},
                "Tighten the cut in the trailer"},
               {{{"project", "Trailer"},
                 {"prompt", "Tighten the opening to 30 seconds"},
                 {"agent", "tulvox"}},
                "Ask Tulvo Edit"}}));
  // A run in the state "waiting" is one that agent.answer can reply to; the step's id reported
  // here is what that op takes as ask. A state outside the five words, such as "paused", is
  // refused.
  ops.push_back(call("agent.runs",
                     "The agent's runs in every open project (or one), newest last: each run's "
                     "project, conversation, title, status and the id of the step waiting for "
                     "the artist",
                     "app",
                     {project(), EnumParam("state", "Only runs in this state",
                                           {"running", "waiting", "done", "failed", "cancelled"})})
                    .reads({"runs"})
                    .ex({{{{"state", "running"}}, "What is still working"}}));
  ops.push_back(call("agent.cancel", "Stop one of the agent's runs", "app", {project(), run()})
                    .writes({"runs"})
                    .ex({{{{"run", "r3-101500"}}, "Stop it"}}));
  // One op serves three kinds of waiting step, so option, answers and note are all optional: a
  // mandatory option, for instance, would refuse the reply to a question card. Only the run is
  // required. ask can be left out when a single step is waiting. answers has to be an object from
  // question to label, so a plain "yes" is refused.
  ops.push_back(
      call("agent.answer",
           "Answer what a run waits on: an ask (option), a question card (answers) or a "
           "plan (option approve, edit or reject, with a note)",
           "app",
           {project(), run(),
            MakeParam("ask", "string", "The waiting step's id (default the run's only one)"),
            MakeParam("option", "string", "The option picked"),
            MakeParam("answers", "object", "A question card's answers, question to label"),
            MakeParam("note", "string", "A plan's note")})
          .writes({"runs"})
          .ex({{{{"run", "r3-101500"}, {"option", "allow_once"}}, "Allow it once"}}));
  // Reports what still works in each project, which is the same work that host.restart waits for
  // when told "idle".
  ops.push_back(call("host.status",
                     "The host holding the open projects: its version, address, when it started, "
                     "whether it is stopping, what still works in each project and the update "
                     "waiting",
                     "app", {})
                    .reads({"host"})
                    .ex({{{}, "How it is"}}));
  // A call without when is valid. The default is published but not filled in by validation, so
  // whoever runs the op has to treat a missing when as "idle". Other words, such as "later", are
  // refused.
  ops.push_back(
      call("host.restart",
           "Restart the host, to take an update or start afresh. when=idle (the default) "
           "waits until nothing works in any project; now pauses that work, which carries "
           "on right after",
           "app", {EnumParam("when", "When", {"idle", "now"}).WithDefault("idle")})
          .writes({"host"})
          .ex({{{{"when", "idle"}}, "Restart once everything is done"}}));
  return ops;
}

}  // namespace tulvo::registry
