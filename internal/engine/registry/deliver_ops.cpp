// The deliver domain: renders of the kept timeline, their state, stopping
// one, and the render cache. The op runner's render service runs them.
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/service_ops.h"

namespace tulvo::registry {

namespace {

// The order here is the order the definition lists: preset, from, to, path, deliver, wait,
// overwrite. Nothing is mandatory, so an empty call is valid and means h264 with the default wait.
std::vector<Param> renderParams() {
  std::vector<Param> params{
      EnumParam("preset", "h264, hevc, prores or quick", {"h264", "hevc", "prores", "quick"})
          .WithDefault("h264")};
  // recordRange brings from and to. deliver.cache takes its params from the same helper, so a
  // range means the same in both ops.
  for (const Param& p : recordRange()) params.push_back(p);
  params.push_back(MakeParam("path", "path",
                             "Where to write it: a full path, or one in the project's folder "
                             "(default its renders folder)"));
  // Validation asks only for an object and does not hold its keys to the list in the doc: {"crf":
  // 18, "anything": true} passes, the text "fast" does not.
  params.push_back(MakeParam(
      "deliver", "object",
      "Its own setup over the preset: container, codec, profile, crf, bitrate, speed, encoder "
      "(software keeps FFmpeg's own), engine (gpu or cpu), pix, audio, audio_bitrate, "
      "audio_rate, channels, w, h, fps, alpha, hdr, sequence, loudness, peak, workers, cache"));
  // Whole seconds, so 0.5 is refused; the default of 3600 is one hour.
  params.push_back(MakeParam("wait", "int", "Seconds to wait for it").WithDefault(3600));
  params.push_back(MakeParam("overwrite", "bool",
                             "Replace a file (or a sequence's frames) already at path; a "
                             "source's own file is never replaced"));
  return params;
}

}  // namespace

// These are made with call, whose third argument is a permission, "outside" or "draft", where edit
// takes an engine command.
std::vector<OpDef> deliverOps() {
  std::vector<OpDef> ops;
  ops.push_back(
      call("deliver.render",
           "Render the kept timeline to a file and check it (loudness, true peak, black, frozen)",
           "outside", renderParams())
          .reads({"timeline"})
          .writes({"files"})
          .ex({{{{"preset", "h264"}, {"deliver", {{"loudness", -14}}}},
                "H.264 for the web, -14 LUFS"},
               {{{"preset", "prores"}, {"path", "/Volumes/Out/master.mov"}}, "ProRes master"}}));
  // wait has no default here, unlike the hour of deliver.render, so a plain call carries none.
  ops.push_back(call("deliver.status",
                     "A render's state, progress, file and QC; no id lists them all", "draft",
                     {MakeParam("id", "string", "The job"),
                      MakeParam("wait", "int", "Seconds to wait for it to end")})
                    .reads({"renders"})
                    .ex({{{}, "All renders"}}));
  // The id is mandatory, so an empty call is refused and can't stop a render by chance. Of the
  // four ops only this one asks first, though deliver.render has the same permission.
  ops.push_back(
      call("deliver.cancel",
           "Stop a render that is queued or running (a stuck one, or one started by "
           "mistake); what it wrote so far is let go",
           "outside",
           {MakeParam("id", "string", "The render, as deliver.status names it").Mandatory()})
          .writes({"renders"})
          .asks()
          .ex({{{{"id", "j2"}}, "Stop a render"}}));
  ops.push_back(call("deliver.cache",
                     "The render cache: each stretch the viewer can't play itself and its state; "
                     "from and to have a range made",
                     "draft", recordRange())
                    .reads({"timeline"})
                    .ex({{{{"from", 0}, {"to", 120}}, "Make the opening playable"}}));
  return ops;
}

}  // namespace tulvo::registry
