/*
 * Declares four status machines as tables of states, each with the states it may move to, and
 * answers questions about a status word from them. A state made with On counts as active and one
 * made with At does not; a state with no onward moves is final. Each machine is a function-local
 * static, built on the first call and shared from then on, even when several threads ask at once.
 */
#include "internal/server/core/lifecycles.h"

namespace tulvo::core {

using lifecycle::At;
using lifecycle::Machine;
using lifecycle::On;

// Paused is neither active nor final: it can still go back to queued, but has to be queued again
// before it can run. Checking never returns to running.
const Machine& RenderLife() {
  static const Machine m = Machine::New(
      "render", "A render of a timeline to a file (deliver.render, /api/jobs)", "status",
      {On("queued", "Waits for a free render slot", {"running", "cancelled", "paused"}),
       On("running", "Draws and encodes its frames, with progress",
          {"checking", "done", "failed", "cancelled", "paused"}),
       On("checking",
          "The file is made; its loudness, true peak, black and frozen frames are being measured",
          {"done", "failed", "cancelled", "paused"}),
       At("paused",
          "Cut short by a restart or an update; queued again, on the timeline as it is then, "
          "when the project opens",
          {"queued", "failed"}),
       At("done", "The file is made and checked (qc)", {}),
       At("failed", "It stopped with an error (error)", {}),
       At("cancelled", "Stopped by someone, or the project closed", {})});
  return m;
}

// Skipped can be reached from queued only; once work has begun, an import ends as done or failed.
const Machine& ImportLife() {
  static const Machine m = Machine::New(
      "import", "A file being brought into the project's media (media.import, /api/imports)",
      "status",
      {On("queued", "Waits its turn", {"working", "failed", "skipped"}),
       On("working", "Being read: its proxy, waveform, shot changes (step names which)",
          {"done", "failed"}),
       At("done", "In the project's media", {}),
       At("failed", "It couldn't be brought in (error)", {}),
       At("skipped", "Already in the project, so left as it was", {})});
  return m;
}

const Machine& ScriptLife() {
  static const Machine m = Machine::New(
      "script", "A script the agent sent to the background (run with background, /api/background)",
      "status",
      {On("running", "Still running", {"done", "failed"}),
       At("done", "It ended; wait reads what it answered", {}),
       At("failed", "It ended with an error", {})});
  return m;
}

// No state is final, since the app can always check again. Checking has no direct move to ready
// and has to pass through downloading, while off and idle may go straight there.
const Machine& UpdateLife() {
  static const Machine m = Machine::New(
      "update", "The app's own update (/api/update, host.status)", "state",
      {At("off",
          "This build doesn't update itself (the web, the service on its own, a build with no "
          "update key); the shell's first report can be any state",
          {"idle", "checking", "downloading", "ready", "failed"}),
       At("idle", "Up to date as of the last check (checked)",
          {"checking", "downloading", "ready", "failed", "off"}),
       On("checking", "Asking whether a newer version is out",
          {"idle", "downloading", "failed", "off"}),
       On("downloading", "Downloading the newer version, with progress",
          {"ready", "failed", "idle", "off"}),
       At("ready", "Downloaded: it installs when the app quits, or on a restart now",
          {"checking", "downloading", "idle", "failed", "off"}),
       At("failed", "The last check or download failed (error)",
          {"idle", "checking", "downloading", "off"})});
  return m;
}

// The calls are made for their side effect, the building of each static; a new machine needs its
// own line here.
void DeclareLifecycles() {
  RenderLife();
  ImportLife();
  ScriptLife();
  UpdateLife();
}

bool JobActive(const JobStatus& s) { return RenderLife().Active(s); }

// Names its words instead of asking the machine, because queued is active too but draws nothing
// yet.
bool Rendering(const JobStatus& s) { return s == "running" || s == "checking"; }

bool ImportActive(const ImportStatus& s) { return ImportLife().Active(s); }

// Not the opposite of ImportActive: a word the machine doesn't know, such as "running", is neither
// active nor final.
bool ImportFinal(const ImportStatus& s) { return ImportLife().Final(s); }

bool ScriptActive(const ScriptStatus& s) { return ScriptLife().Active(s); }

}  // namespace tulvo::core
