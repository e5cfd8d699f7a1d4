// A render request: the shared file mapped, the four sample planes checked
// and handed to the host layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/keptmap/kept_map.h"
#include "vst/src/main/request.h"

namespace tulvo::vst {

// True when both blocks of 8 × frames bytes lie inside length bytes,
// apart from each other and at offsets that are multiples of 4.
bool sound_fits(std::uint64_t in, std::uint64_t out, std::uint64_t frames, std::uint64_t length);

// The failure's text, or none when the sound was processed. The file's
// mapping is kept in file for the next request.
std::optional<std::string> render(const Render& r, keptmap::KeptMap& file);

}  // namespace tulvo::vst
