/*
 * Builds the list of plug-in directories from the request and the environment, hands it to the
 * host layer as one text and returns the JSON array it reports. A scan without a usable report
 * gives an empty array, not an error.
 */
#include "vst/src/main/scan_plugins.h"

#include <cstdlib>

#include "internal/textfmt/textfmt.h"
#include "vst/src/host/entry.h"
#include "vst/src/main/native_text.h"

namespace tulvo::vst {
namespace {

// A variable counts as set only with a value that is UTF-8.
const char* variable(const char* name) {
  const char* v = std::getenv(name);
  return v && textfmt::ValidUTF8(v) ? v : nullptr;
}

}  // namespace

// Appends to out without clearing it, so calls can be chained. Empty pieces are skipped: "a::b:"
// adds only "a" and "b".
void split_paths(const std::string& text, std::vector<std::string>& out) {
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find(':', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
}

std::vector<std::string> search_list(const std::vector<std::string>& dirs) {
  std::vector<std::string> list = dirs;
  if (const char* v = variable("TULVO_VST3_PATH")) split_paths(v, list);
  if (const char* v = variable("VST3_PATH")) split_paths(v, list);
  // Only being set counts, not the value: even "0" leaves out the standard directories.
  if (!variable("TULVO_VST3_ONLY")) {
    list.push_back("/usr/lib/vst3");
    list.push_back("/usr/local/lib/vst3");
    if (const char* home = variable("HOME")) list.push_back(std::string(home) + "/.vst3");
  }
  return list;
}

nlohmann::json scan_plugins(const std::vector<std::string>& dirs) {
  std::string joined;
  for (const std::string& d : search_list(dirs)) joined += (joined.empty() ? "" : "\n") + d;
  // c_str() would end at an embedded NUL and cut the list short, so the whole list is dropped
  // instead.
  if (joined.find('\0') != std::string::npos) joined.clear();
  std::string text = take_native_text(vst_scan(joined.c_str())).value_or("[]");
  // With exceptions turned off, bad JSON comes back as a discarded value.
  auto plugins = nlohmann::json::parse(text, nullptr, false);
  return plugins.is_discarded() ? nlohmann::json::array() : plugins;
}

}  // namespace tulvo::vst
