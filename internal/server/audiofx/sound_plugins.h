// Sound plug-ins put to work: the check of the values an op gives a
// plug-in's fields, and a clip's sound run through its plug-in chain into a
// WAV file kept in the project's cache/plugsound.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/soundplug/soundplug.h"

namespace tulvo::audiofx {

// The given values checked against the plug-in's fields, in byte order of
// their names (so the error named is always the same one): booleans, and
// numbers (choices as their places, "int" fields whole).
errs::Result<std::map<std::string, nlohmann::json>> soundParams(
    const soundplug::Plugin& p, const std::map<std::string, nlohmann::json>& given);

// What decides a clip's plug-in sound.
struct PlugSoundAsk {
  const engine::Clip* clip = nullptr;
  std::vector<engine::PluginFX> chain;  // the plug-ins that are not off, in order
  std::string file;                     // the source's sound file
  std::string ramp;                     // the sound already re-timed by a ramp, or empty
  double first = 0;                     // where the sound starts in the source, seconds
  double span = 0;                      // source frames to read
  double r = 1;                         // speed, below 0 backwards
  double fps = 25;                      // the timeline's rate
  int64_t total = 0;                    // timeline frames the result covers
};

// The text whose SHA-1 names the cache file: the inputs joined by "|", the
// chain's plug-in versions last, so an updated plug-in sounds anew.
std::string plugSoundKeyText(const PlugSoundAsk& a, const std::vector<std::string>& versions);

// The FFmpeg filter that reads the clip's sound for its plug-ins.
std::string plugSoundFilter(const PlugSoundAsk& a);

// The path of the clip's sound through its chain as a 48 kHz stereo float
// WAV in project's cache/plugsound, made when it is not there yet.
errs::Result<std::string> PluginSound(const std::string& project, const PlugSoundAsk& a);

}  // namespace tulvo::audiofx
