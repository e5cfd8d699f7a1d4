// The music hearings of sources: the one kept beside a source (heard.json
// in its cache folder, made at 1000 fps by the project's preparation), a
// source's hearing at another rate, and the brief a source's record keeps.
#pragma once

#include <optional>
#include <string>

#include "internal/audio/hearing.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::audiofx {

// The hearing of the source src from `from` to `to` seconds (a `to` not
// after `from` means to its end) in frames at fps (the source's own rate
// when fps is not above 0, else milliseconds). The whole source is
// answered from its kept hearing without reading any sound; a stretch, or
// a source with no kept hearing, is read and listened to, and fewer than
// 4096 samples are too little sound.
errs::Result<audio::Hearing> HearSource(const server::Server& s, const std::string& src,
                                        double from, double to, double fps);

// Where the source's hearing is kept; empty when it has no cache folder.
std::string KeptPath(const server::Server& s, const engine::Source& src);

// The source's kept hearing with src set, when one reads back with a rate.
std::optional<audio::Hearing> KeptHearing(const server::Server& s, const engine::Source& src);

// A hearing from its JSON file; one without a rate is an error.
errs::Result<audio::Hearing> ReadHearing(const std::string& path);

// The hearing condensed: its level, its quiet stretches counted, and its
// tempo only when at least half its beats have an attack.
engine::SoundBrief Brief(const audio::Hearing& h);

}  // namespace tulvo::audiofx
