// Caption blocks written as the cues of a subtitle file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/eval/captions.h"

namespace tulvo::engine {

// The cues, each ended by an empty line; times count fps frames a second
// and take sep before their milliseconds. With vtt false and sep "," the
// body of an SRT file (numbered cues); with vtt true and sep "." the body
// of a WebVTT file, to which the writer puts "WEBVTT" and an empty line in
// front. No captions give an empty text.
std::string subtitles(const std::vector<Caption>& caps, double fps, std::string_view sep, bool vtt);

}  // namespace tulvo::engine
