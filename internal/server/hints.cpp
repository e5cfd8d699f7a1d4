/*
 * Reads the list under "seen" in the data folder's hints.json.
 */
#include "internal/server/hints.h"

#include <filesystem>

#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"

namespace tulvo::server {

namespace {

struct hintsFile {
  std::vector<std::string> seen;
  static constexpr auto fields() { return std::tuple{jsonform::field("seen", &hintsFile::seen)}; }
};

}  // namespace

std::vector<std::string> ReadHints(const std::string& dataDir) {
  hintsFile f;
  // A failed read is logged and gives an empty list rather than an error, so a caller needs no
  // failure path of its own.
  if (auto st = safefile::ReadJSON((std::filesystem::path(dataDir) / "hints.json").string(), f); !st) {
    logtail::Logf("hints: {}", st.error().message());
    return {};
  }
  return f.seen;
}

}  // namespace tulvo::server
