/*
 * Runs the two ops of the sound-effect library: one lists matching entries, the other brings
 * chosen effects into the project and answers which source each became. Both answer JSON, and the
 * second adds a note on placing the sources.
 */
#include "internal/server/oprun/sfx_runners.h"

#include <nlohmann/json.hpp>

#include "internal/server/audiofx/sfx_library.h"

namespace tulvo::oprun {

using nlohmann::json;
using server::OpCall;
using server::OpOut;

errs::Result<OpOut> RunSfx(OpCall& c) {
  OpOut out;
  out.Result = audiofx::SfxList(c.Srv, c.Str("q"), c.Fps(nullptr));
  return out;
}

errs::Result<OpOut> RunSfxAdd(OpCall& c) {
  json added = json::array();
  for (const std::string& id : c.Strs("ids")) {
    const audiofx::SfxDef* entry = audiofx::SfxNamed(id);
    if (!entry)
      return errs::Hinted(errs::Error(errs::Kind::notFound, "no sound effect " + id),
                          "inspect what=sfx lists the library");
    auto src = audiofx::SfxSource(c.Srv, *entry);
    if (!src) return src.error();
    // Added for each id, repeats included, so the rows match ids one to one and in order.
    added.push_back({{"id", id}, {"src", *src}});
  }
  OpOut out;
  out.Result = std::move(added);
  out.Note =
      "Place them with timeline.insert or timeline.overwrite on a sound track (a = A3…, v = -).";
  return out;
}

std::map<std::string, server::OpRunner, std::less<>> sfxRunners() {
  return {{"media.sfx", RunSfx}, {"media.sfx_add", RunSfxAdd}};
}

}  // namespace tulvo::oprun
