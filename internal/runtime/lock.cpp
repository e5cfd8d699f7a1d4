/*
 * Keeps the lock text in one process-wide string and reads this platform's components out of it.
 * Locked parses a copy anew at each call, outside the mutex, while UseLock swaps the text only
 * after the new one has parsed. Component::accepts rests on compareVersions to judge an installed
 * version against the lowest one allowed.
 */
#include "internal/runtime/lock.h"

#include <algorithm>
#include <mutex>

#include "internal/safefile/read.h"

namespace tulvo::runtime {

namespace {

struct lockFile {
  std::map<std::string, std::vector<Component>> platforms;
  static constexpr auto fields() {
    return std::tuple{jsonform::field("platforms", &lockFile::platforms)};
  }
};

// No build of FFmpeg, Node or Python is published for this platform yet:
// the programs on the PATH serve until one is.
constexpr std::string_view kBuiltIn = R"({"platforms": {"linux-amd64": []}})";

std::mutex lockMu;
std::string& lockText() {
  static std::string text(kBuiltIn);
  return text;
}

std::vector<std::string_view> versionFields(std::string_view v) {
  std::vector<std::string_view> out;
  for (size_t at = 0; at <= v.size();) {
    size_t end = v.find_first_of(".-", at);
    if (end == std::string_view::npos) end = v.size();
    // Empty fields are dropped, so "9..0" and "9.0" split into the same two fields.
    if (end > at) out.push_back(v.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// A field that is not a whole number counts as 0.
uint64_t fieldValue(std::string_view f) {
  uint64_t n = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + uint64_t(c - '0');
  }
  return n;
}

}  // namespace

bool Component::accepts(std::string_view v) const {
  // With min "8.5" an installed "8.9" passes, since 9 is above 5 in the second field; with no min,
  // only the exact version string does.
  return v == version || (!min.empty() && compareVersions(v, min) >= 0);
}

bool Component::Needs(std::string_view mode) const {
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

std::vector<Component> Locked() {
  std::string text;
  {
    std::lock_guard lock(lockMu);
    text = lockText();
  }
  lockFile f;
  if (!jsonform::fromJSON(text, f)) return {};
  auto it = f.platforms.find(kPlatform);
  return it == f.platforms.end() ? std::vector<Component>{} : it->second;
}

errs::Status UseLock(const std::string& path) {
  auto bytes = safefile::Read(path, safefile::kSettingsLimit);
  if (!bytes) return bytes.error();
  lockFile f;
  if (auto st = jsonform::fromJSON(*bytes, f); !st) return st;
  std::lock_guard lock(lockMu);
  lockText() = std::string(bytes->data(), bytes->size());
  return {};
}

int compareVersions(std::string_view a, std::string_view b) {
  auto fa = versionFields(a), fb = versionFields(b);
  // The shorter version is padded with zeros: "9.0" equals "9.0.0" but is below "9.0-1". Comparing
  // numbers rather than text puts "1.10" above "1.9".
  for (size_t i = 0; i < std::max(fa.size(), fb.size()); ++i) {
    uint64_t x = i < fa.size() ? fieldValue(fa[i]) : 0;
    uint64_t y = i < fb.size() ? fieldValue(fb[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace tulvo::runtime
