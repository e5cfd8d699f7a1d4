/*
 * Collects a script's results from its work folder: the JSON data goes into the caller's result,
 * the pictures come back as bytes.
 */
#include "internal/script/shown.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "internal/jsonform/bounded.h"
#include "internal/safefile/read.h"

namespace tulvo::script {

namespace {

constexpr size_t kPictureLimit = size_t{8} << 20;
constexpr size_t kPictures = 8;

}  // namespace

std::vector<std::string> ScriptShown(const std::string& work, nlohmann::json& result) {
  namespace fs = std::filesystem;
  if (auto bytes = safefile::Read((fs::path(work) / "result.json").string())) {
    if (auto data = jsonform::parse(*bytes)) result["data"] = std::move(*data);
  }
  std::vector<std::string> names;
  // A folder that can't be listed sets ec, which ends the loop without an exception and leaves the
  // names found so far.
  std::error_code ec;
  for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with("shown-")) names.push_back(std::move(name));
  }
  // A directory lists its entries in no fixed order, so sorting comes before the limit.
  std::sort(names.begin(), names.end());
  std::vector<std::string> out;
  for (const std::string& name : names) {
    // Counts pictures read, not names tried, so a skipped file does not use up a place.
    if (out.size() == kPictures) break;
    // Read refuses a file over its limit; a picture of exactly 8 MiB is too big.
    auto bytes = safefile::Read((fs::path(work) / name).string(), kPictureLimit - 1);
    if (bytes) out.push_back(std::move(*bytes));
  }
  return out;
}

}  // namespace tulvo::script
