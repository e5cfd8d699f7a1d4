// A timeline's sound over a frame range as FFmpeg inputs and one filter
// graph ending in "[aout]": every audible clip one input cut to what it
// plays, summed without normalisation at 48 kHz stereo.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/audio/atempo.h"
#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/picture/compounds.h"

namespace tulvo::engine {
class Engine;
}

namespace tulvo::jobs {

using picture::SoundInputs;

// A clip's sound rendered to a file of its own before the mix.
struct Prepared {
  std::string src;  // the source's sound file
  const engine::Clip* clip = nullptr;
  double fps = 0;
  int64_t pre = 0;
  int64_t frames = 0;  // F: the frames the clip sounds for
  double first = 0;    // the source position in seconds
  double speed = 1;
  std::string ramped;  // the ramped file, when there is one
};

// The reason of the error a graph fails with when it needs an effect slot
// that is empty: the sound can follow once the effects are built.
inline constexpr std::string_view Unbuilt = "unbuilt";

// What the audio effects render; an empty slot is never called, and a clip
// that needs one fails the graph by name.
struct SoundEffects {
  // An effect list as an FFmpeg chain; may end in ",".
  std::function<std::string(const std::vector<engine::AudioFX>&)> AfxChain;
  // A static pan as an FFmpeg chain, empty for the centre; may end in ",".
  std::function<std::string(double pan)> PanFilter;
  // Keys as an FFmpeg expression over t, with t = 0 at frame -pre of the clip.
  std::function<std::string(const std::vector<engine::Key>&, double fps, int64_t pre)> KeyExpr;
  // The sound of a speed ramp as a WAV file.
  std::function<errs::Result<std::string>(const Prepared&)> RampSound;
  // The sound through the clip's enabled plug-ins as a WAV file.
  std::function<errs::Result<std::string>(const std::vector<engine::PluginFX>&, const Prepared&)>
      PluginSound;
};

using ClipFilter = std::function<bool(const engine::Track&, const engine::Clip&)>;

struct SoundAsk {
  int64_t from = 0;
  int64_t to = 0;  // exclusive
  bool full = false;
  int firstInput = 0;
  ClipFilter keep;
  bool limit = false;
};

// A source's sound file as an absolute path; empty when it can't be used.
using FileOf = std::function<std::string(const engine::Source&, bool full)>;

// The graph over sources already at the timeline's rate.
errs::Result<SoundInputs> SoundGraphOf(const engine::Sources& sources, const engine::Timeline& t,
                                       const SoundAsk& ask, const SoundEffects& fx,
                                       const FileOf& file);

// The graph of a project's timeline: the engine's sources at its rate, files
// under the project folder, full asking for each original that exists.
errs::Result<SoundInputs> SoundGraph(const server::Server& s, std::shared_ptr<engine::Engine> e,
                                     std::shared_ptr<const engine::Timeline> t, const SoundAsk& ask,
                                     const SoundEffects& fx);

// The sources whose sound the clips heard over [from, to) take from the
// imported copy because their original can't be found: one name per clip.
std::vector<std::string> SoundFromProxyOf(const engine::Sources& sources, const engine::Timeline& t,
                                          int64_t from, int64_t to,
                                          const std::function<bool(const std::string&)>& found);
std::vector<std::string> SoundFromProxy(const server::Server& s, std::shared_ptr<engine::Engine> e,
                                        const engine::Timeline& t, int64_t from, int64_t to);

// The speed chain the graph plays clips at, shared with the effects' pitch.
using audio::Atempo;

}  // namespace tulvo::jobs
