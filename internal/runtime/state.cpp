/*
 * Defines the life of a part as one fixed machine and answers from it whether work on the part is
 * under way. Going asks that same machine instead of keeping its own list of states, so the two
 * cannot disagree.
 */
#include "internal/runtime/state.h"

namespace tulvo::runtime {

const lifecycle::Machine& PartLife() {
  using lifecycle::At;
  using lifecycle::On;
  // A function-local static: made on the first call, once even when threads race for it, and
  // shared by later calls.
  static const lifecycle::Machine m = lifecycle::Machine::New(
      "part", "A part of the app it fetches when first needed (FFmpeg, Node, an agent; /api/runtime)",
      "state",
      {At("missing", "Not here; fetched when something needs it", {"waiting"}),
       On("waiting",
          "Asked for; waits for a download slot (retrying says it is trying again after a failure)",
          {"downloading", "unpacking", "ready", "failed"}),
       On("downloading", "Downloading, with done of size; retrying while the connection comes back",
          {"unpacking", "failed"}),
       On("unpacking", "Downloaded; being checked and unpacked", {"ready", "failed", "downloading"}),
       At("ready", "Here and in use (updating while a newer version downloads behind it)",
          {"missing"}),
       At("failed",
          "The download failed (error says why). No internet, a server fault or a full disk is "
          "tried again by itself, at growing gaps; anything else waits for Retry",
          {"waiting"})});
  return m;
}

bool Going(std::string_view state) { return PartLife().Active(state); }

}  // namespace tulvo::runtime
