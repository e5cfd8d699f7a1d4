// The sound-effect library: a fixed table of synthesised effects, their WAV
// files made once per machine in the data folder and shared by every
// project, the listing that finds effects by their words, and the bring-in
// that makes an effect a source of the open project.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/audio/sfx_blocks.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::audiofx {

struct SfxDef {
  std::string ID;
  std::string Kind;
  std::string Doc;  // what it sounds like and what it is for
  double Hit = 0;   // seconds from its start to the moment that goes on the cut
  std::function<audio::Stereo()> Make;
};

// The 26 effects, in the library's order.
const std::vector<SfxDef>& sfxLib();

// The entry whose id is exactly id; none for no such entry.
const SfxDef* SfxNamed(std::string_view id);

// The folder of the effect files: v1 (the generators' version) in sfx in
// the data folder.
std::string SfxFolder(const server::Server& s);

// The entry's WAV file, made when it is not there yet; made under one
// process-wide lock, so two requests for it make it once.
errs::Result<std::string> sfxFile(const server::Server& s, const SfxDef& entry);

// The project source holding the entry's sound: the one whose original is
// its file, else the file brought in now into the bin "Sound effects".
errs::Result<std::string> SfxSource(const server::Server& s, const SfxDef& entry);

// The entries whose id, kind and words hold every word of q (any case; all
// for an empty q), grouped by kind, each with its length and hit in
// seconds and in frames at fps, and its source when it is already one.
// Makes the files of the entries listed; never fails (an effect whose file
// can't be made lists a length of 0).
nlohmann::json SfxList(const server::Server& s, std::string_view q, double fps);

// Brings a file into the project as a source in the bin and waits until it
// is in: the op runner's, filled once at start-up and read-only after.
using BringInFunc = std::function<errs::Result<std::string>(
    const server::Server&, const std::shared_ptr<engine::Engine>&, const std::string& path,
    const engine::Bin& bin)>;
BringInFunc& BringInSlot();

}  // namespace tulvo::audiofx
