/*
 * Turns the C calls into work on the plug-in list and the renderer, and the C++ strings that come
 * back into malloc'd texts. Requests carry their lists as LF-separated lines, which one helper
 * splits for both calls. A render passes its checks on the plug-in and on the field names before
 * the renderer is reached.
 */
#include "vst/src/host/entry.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vst/src/host/plugin_list.h"
#include "vst/src/host/render.h"
#include "vst/src/host/scan.h"

namespace {

char* copy_out(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Empty lines are dropped: "a", two LFs and "b" give two entries, and empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

extern "C" {

char* vst_scan(const char* search) {
  tulvo::vst::find_plugins(lines(search ? search : ""));
  return copy_out(tulvo::vst::list_json());
}

char* vst_render(const char* id, const char* params, double rate, std::int32_t frames,
                 const float* inL, const float* inR, float* outL, float* outR) {
  using namespace tulvo::vst;
  PluginInfo* record = find_plugin(id ? id : "");
  if (!record) return copy_out("no such plug-in, or it can't be used");
  if (!record->error.empty()) return copy_out(record->error);
  RenderArgs args{
      .inL = inL, .inR = inR, .outL = outL, .outR = outR, .frames = frames, .rate = rate};
  for (const std::string& line : lines(params ? params : "")) {
    // The first tab ends the name. A name given twice keeps its later value, and text that isn't a
    // number reads as 0.
    auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    args.params[line.substr(0, tab)] = std::atof(line.c_str() + tab + 1);
  }
  for (const auto& [name, value] : args.params) {
    bool known = false;
    for (const ParamInfo& p : record->params) known = known || p.name == name;
    if (!known) return copy_out("it has no field " + name);
  }
  std::string failed = render_plugin(*record, args);
  return failed.empty() ? nullptr : copy_out(failed);
}

void vst_free(char* text) { std::free(text); }
}
