/*
 * Holds the status tables of runs, turns, steps, cards and pauses, each built on the first call of
 * its function and shared from then on. On declares a state that counts as active and At one that
 * doesn't; both take the id, a description and the states that may follow, and an empty list makes
 * the state final. Run::To and Step::To check moves against these tables, but a move that isn't
 * listed is logged and still made. So a new move in the code needs its entry here, or it shows up
 * in the log.
 */
#include "internal/server/agent/runs/lifecycles.h"

namespace tulvo::runs {

using lifecycle::At;
using lifecycle::Machine;
using lifecycle::On;

// The static is built once, even when two threads make the first call together, and the reference
// stays valid afterwards. paused is neither active nor final: nothing works on the run, yet it can
// go on or fail. It has no move to done or cancelled, so such a change is logged.
const Machine& RunLife() {
  static const Machine m = Machine::New(
      "run", "One turn of a conversation with the agent (agent.runs, /api/agent/runs)", "status",
      {On("running", "The agent is working, or waits on a card for the artist",
          {"done", "failed", "cancelled", "paused"}),
       At("paused",
          "Cut short by a restart or an update; it carries on in its own conversation when the "
          "project opens",
          {"running", "failed"}),
       At("done", "The turn ended with its answer (error may say it stopped at its limit)", {}),
       At("failed",
          "It stopped with an error, the agent declined, or nothing came from it for a long while "
          "(error)",
          {}),
       At("cancelled", "Stopped by the artist", {})});
  return m;
}

// Phases only go forward. starting can skip prompting, for a turn that ends before the agent has
// the prompt, but over is reached through landing alone, where the result is settled.
const Machine& PhaseLife() {
  static const Machine m = Machine::New(
      "turn",
      "Where a running turn is inside the service that drives it; it is not sent to the page or "
      "to scripts, which see the run's status",
      "phase",
      {On("starting",
          "Its agent's process and session are being made ready (Node, the harness, a sign-in). A "
          "stop is seen at its next step, and the agent is told nothing",
          {"prompting", "landing"}),
       On("prompting",
          "The prompt is with the agent, which works. A stop is told to the agent, and the turn "
          "ends when the agent ends it, or a while after if it doesn't",
          {"landing"}),
       On("landing",
          "The agent ended the turn. What it comes to is settled, and what it made lands on the "
          "timeline before the run's status says so",
          {"over"}),
       At("over", "The run's status says how it ended, and the service holds nothing more for it",
          {})});
  return m;
}

// running and pending lead to each other, as the first word about a call may be either, while
// in_progress leads only to an end. completed and done are both good ends; done follows running
// only.
const Machine& StepLife() {
  static const Machine m = Machine::New(
      "step", "A tool call in a turn of the agent (a run's steps of kind tool)", "status",
      {On("running", "Called, when the agent didn't say more",
          {"pending", "in_progress", "completed", "failed", "done"}),
       On("pending", "Called, and not started yet (it may wait on the artist's leave)",
          {"in_progress", "running", "completed", "failed"}),
       On("in_progress", "Running", {"completed", "failed"}), At("completed", "It ended well", {}),
       At("failed", "It ended with an error, or was refused", {}),
       At("done",
          "One of the editor's own tools ended well: those are told of once, when they have ended",
          {})});
  return m;
}

// waiting is declared with At, so a card that waits is not active although it isn't final. The
// three kinds share the table, so it also lets an ask move to a plan's or a question's ending:
// choosing one that fits the kind is up to the caller.
const Machine& CardLife() {
  static const Machine m = Machine::New(
      "card",
      "A card in the chat that waits on the artist: an ask before a tool runs, the agent's "
      "questions, a plan to approve (a run's steps of kind ask, question and plan_review)",
      "status",
      {At("waiting", "Shown, and the turn waits on it",
          {"answered", "timed_out", "approved", "edited", "rejected", "allow_once", "allow_always",
           "reject_once", "reject_always", "expired"}),
       At("answered", "Questions: the artist answered (answers)", {}),
       At("timed_out",
          "Nobody answered in time: questions took the recommended answers (answers), an ask was "
          "denied",
          {}),
       At("approved", "A plan: approved as it is", {}),
       At("edited", "A plan: sent back with what to change (note)", {}),
       At("rejected", "A plan: rejected", {}), At("allow_once", "An ask: allowed this once", {}),
       At("allow_always", "An ask: allowed for the rest of the conversation", {}),
       At("reject_once", "An ask: denied this once", {}),
       At("reject_always", "An ask: denied for the rest of the conversation", {}),
       At("expired", "The turn ended, paused or was stopped before an answer came", {})});
  return m;
}

// One way only: a run that pauses again gets a new step, and the resumed one stays as it is.
const Machine& PauseLife() {
  static const Machine m = Machine::New(
      "pause",
      "Where a turn stopped for an update, a restart or a crash (a run's steps of kind pause)",
      "status",
      {At("paused", "The turn waits for the editor to come back", {"resumed"}),
       At("resumed", "It carried on (until says when)", {})});
  return m;
}

// The returned references are dropped, since the calls matter for building the statics. Calling it
// again builds nothing new.
void DeclareLifecycles() {
  RunLife();
  PhaseLife();
  StepLife();
  CardLife();
  PauseLife();
}

}  // namespace tulvo::runs
