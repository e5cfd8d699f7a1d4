/*
 * Finds the heard.json record in a source's cache folder, reads it, and condenses a hearing into a
 * brief. KeptHearing goes through KeptPath and then ReadHearing and turns a failure in either into
 * nullopt, while ReadHearing called directly tells why the record was refused.
 */
#include <cmath>
#include <filesystem>

#include "internal/jsonform/record.h"
#include "internal/project/cache_dir.h"
#include "internal/safefile/read.h"
#include "internal/server/audiofx/hearings.h"

namespace tulvo::audiofx {

// Empty too where the stored cache folder leads out of the project's cache.
std::string KeptPath(const server::Server& s, const engine::Source& src) {
  const std::string rel = project::CacheDir(src);
  if (rel.empty()) return "";
  auto folder = project::InsideCache(s.Dir(), rel);
  if (!folder) return "";
  return (std::filesystem::path(*folder) / "heard.json").string();
}

std::optional<audio::Hearing> KeptHearing(const server::Server& s, const engine::Source& src) {
  const std::string path = KeptPath(s, src);
  if (path.empty()) return std::nullopt;
  auto h = ReadHearing(path);
  if (!h) return std::nullopt;
  // Whatever src the record held is replaced by the id of the source asked about.
  h->src = src.id;
  return *h;
}

errs::Result<audio::Hearing> ReadHearing(const std::string& path) {
  auto bytes = safefile::Read(path, safefile::kRecordLimit, jsonform::kReadPadding);
  if (!bytes) return bytes.error();
  audio::Hearing h;
  if (auto st = jsonform::fromPaddedJSON(*bytes, h); !st) return st.error();
  // Written as a negation so that a NaN rate is refused along with zero and negative ones.
  if (!(h.fps > 0)) return errs::Error("a hearing with no rate");
  return h;
}

engine::SoundBrief Brief(const audio::Hearing& h) {
  engine::SoundBrief b{.level_db = h.Level(), .pauses = int64_t(h.quiet.size())};
  // A tempo less sure than 0.5 leaves both fields at their defaults; a sureness of 0.876 is kept
  // as 0.88.
  if (h.tempo_sure >= 0.5 && h.bpm > 0) {
    b.bpm = h.bpm;
    b.tempo_sure = std::round(h.tempo_sure * 100) / 100;
  }
  return b;
}

}  // namespace tulvo::audiofx
