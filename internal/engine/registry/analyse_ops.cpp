// The analyse domain: measuring a source or the cut without changing
// anything. Each op is served by the op runner's analysis; the registry
// keeps only what callers read about it.
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/service_ops.h"

namespace tulvo::registry {

namespace {

// The stretch of a source an analysis reads, as a clip's in counts it.
std::vector<Param> sourceStretch() {
  // src is required while both ends are optional. The ends are typed src_frames, the source's own
  // count, unlike the "frames" of recordRange, which count along the record. Each call returns a
  // new list, so a caller may add to it.
  return {pSrc, MakeParam("from", "src_frames", "First frame, as a clip's in counts it"),
          MakeParam("to", "src_frames", "Last frame")};
}

// Every definition built here gets the permission "draft" and a list of what it reads, but no
// writes. An op that changes something therefore needs another builder.
OpDef analysis(std::string name, std::string summary, std::vector<Param> params,
               std::vector<std::string> reads) {
  return call(std::move(name), std::move(summary), "draft", std::move(params))
      .reads(std::move(reads));
}

}  // namespace

// Stands outside the unnamed namespace so that other files can share it. The list is built on the
// first call, which avoids relying on the order in which files initialise their statics. Callers
// get a reference to the one list, and analysis copies it because it takes its params by value.
const std::vector<Param>& recordRange() {
  static const std::vector<Param> range{MakeParam("from", "frames", "First record frame"),
                                        MakeParam("to", "frames", "End record frame")};
  return range;
}

// The order of the push_back calls is the order of the returned list, which the test compares name
// by name.
std::vector<OpDef> analyseOps() {
  std::vector<OpDef> ops;
  ops.push_back(analysis("analyse.sound",
                         "Listen to a source: tempo, beats and bars, hits, loudness every half "
                         "second, sections and seamless joins",
                         sourceStretch(), {"sources"})
                    .ex({{{{"src", "Rocket"}}, "The music's beats"}}));
  // Starts from the shared stretch and adds one param of its own. The list is moved into the
  // definition below, so don't read it after that.
  std::vector<Param> motion = sourceStretch();
  // The default is published with the definition but not written into a call, so whoever runs the
  // op has to apply 24 when top is missing.
  motion.push_back(MakeParam("top", "int", "How many highlights").WithDefault(24));
  ops.push_back(analysis("analyse.motion",
                         "How a source's picture moves: its highlights, its own shot changes, and "
                         "over a short range which way and how fast",
                         std::move(motion), {"sources"})
                    .ex({{{{"src", "dance_01"}, {"top", 12}}, "Where the action is"}}));
  // Uses its own optional src instead of the required pSrc, because a call without a source
  // measures the timeline. That is also why it declares both as read, and why a call with no
  // arguments is valid.
  ops.push_back(
      analysis(
          "analyse.scopes",
          "Luma over a range: mean, darkest and brightest 1 %, crushed and clipped shares",
          {MakeParam("src", "src", "A source (else the timeline at from)"),
           MakeParam("from", "frames", "First frame"), MakeParam("to", "frames", "Last frame")},
          {"timeline", "sources"})
          .ex({{{{"from", 0}, {"to", 48}}, "Is the opening exposed"}}));
  // Only the frame is required. hdr has no default, so a call that leaves it out asks for no HDR
  // reading. The example's frame 96 is 4 s at 24 frames a second.
  ops.push_back(analysis("analyse.frame",
                         "A record frame as a render makes it, from the originals in 16 bits: "
                         "luma and RGB, cast, saturation",
                         {MakeParam("at", "frames", "Record frame").Mandatory(),
                          EnumParam("hdr", "Read it as an HDR delivery would", {"pq", "hlg"})},
                         {"timeline"})
                    .ex({{{{"at", 96}}, "Check the skin tones at 4 s"}}));
  // Both ends of the range are optional, so the example can pass no arguments and mean the whole
  // mix.
  ops.push_back(analysis("analyse.mix",
                         "The cut's mix as a render makes it (EBU R128): integrated loudness, true "
                         "peak, range, each track, over the limiter, drop-outs",
                         recordRange(), {"timeline"})
                    .ex({{{}, "Measure the whole mix"}}));
  // The example's 240 frames are 10 s at 24 frames a second.
  ops.push_back(analysis("analyse.watch",
                         "Play the cut as a render puts it together and find still stretches, "
                         "black, movement every half second, how movement carries across cuts, "
                         "burnt-in text",
                         recordRange(), {"timeline"})
                    .ex({{{{"from", 0}, {"to", 240}}, "Watch the first 10 s"}}));
  ops.push_back(analysis("analyse.key_colour",
                         "The colour of a green, blue or any screen in a source frame, for "
                         "composite.chroma_key",
                         {pSrc, MakeParam("frame", "src_frames", "Source frame").WithDefault(0)},
                         {"sources"})
                    .ex({{{{"src", "gs_01"}}, "The screen's colour"}}));
  // The order of srcs matters, since the first is the reference the others are lined up with.
  // Of("string") applies to each element, so a number inside the list is refused. The default rate
  // stands only in the doc text, because it depends on the timeline and is not a fixed value.
  ops.push_back(
      analysis("analyse.sync",
               "Line sources of the same moment up by their sound or timecode, for "
               "timeline.multicam",
               {MakeParam("srcs", "list", "Two sources or more; the first is the reference")
                    .Of("string")
                    .Mandatory(),
                EnumParam("by", "sound or timecode", {"sound", "timecode"}).WithDefault("sound"),
                MakeParam("fps", "number", "Count at this rate (default the timeline's)")},
               {"sources"})
          .ex({{{{"srcs", {"camA", "camB"}}}, "Two cameras"}}));
  return ops;
}

}  // namespace tulvo::registry
