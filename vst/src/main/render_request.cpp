#include "vst/src/main/render_request.h"

#include <sys/mman.h>

#include <cstring>

#include "internal/keptmap/kept_map.h"
#include "vst/src/host/entry.h"
#include "vst/src/main/native_text.h"
#include "vst/src/main/param_lines.h"

namespace tulvo::vst {
namespace {

std::string system_text(int code) { return "the shared file: " + std::string(std::strerror(code)); }

}  // namespace

bool sound_fits(std::uint64_t in, std::uint64_t out, std::uint64_t frames, std::uint64_t length) {
  constexpr std::uint64_t most = ~std::uint64_t{0};
  if (frames > most / 8) return false;
  std::uint64_t block = 8 * frames;
  if (in > most - block || out > most - block) return false;
  if (in + block > length || out + block > length) return false;
  if (in < out + block && out < in + block) return false;
  return in % 4 == 0 && out % 4 == 0;
}

std::optional<std::string> render(const Render& r, keptmap::KeptMap& file) {
  if (r.frames == 0) return std::nullopt;
  if (int code = file.open(r.shm)) return system_text(code);
  const std::uint64_t length = file.length();
  // An empty file holds no sound; mapping it would fail on its own.
  if (length == 0 || !sound_fits(r.in, r.out, r.frames, length))
    return "the sound doesn't fit the shared file";
  if (int code = file.map()) return system_text(code);
  // A render touches every page of its planes: a new mapping is faulted in
  // in one go, not one fault at a time.
  if (file.fresh()) ::madvise(file.bytes(), length, MADV_POPULATE_WRITE);

  std::string params;
  for (const std::string& line : param_lines(r.params))
    params += (params.empty() ? "" : "\n") + line;
  if (r.plugin.find('\0') != std::string::npos) return "a bad plug-in id";
  if (params.find('\0') != std::string::npos) return "a bad field";

  auto* base = reinterpret_cast<char*>(file.bytes());
  const std::uint64_t plane = 4 * r.frames;
  auto* inL = reinterpret_cast<const float*>(base + r.in);
  auto* inR = reinterpret_cast<const float*>(base + r.in + plane);
  auto* outL = reinterpret_cast<float*>(base + r.out);
  auto* outR = reinterpret_cast<float*>(base + r.out + plane);
  char* failed = vst_render(r.plugin.c_str(), params.c_str(), r.rate,
                            static_cast<std::int32_t>(r.frames), inL, inR, outL, outR);
  // Started, not waited for: other mappings and reads of the file see the
  // samples already; a failed flush changes nothing for the reply.
  ::msync(file.bytes(), length, MS_ASYNC);
  return take_native_text(failed);
}

}  // namespace tulvo::vst
