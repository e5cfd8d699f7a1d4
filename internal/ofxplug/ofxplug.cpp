#include "internal/ofxplug/ofxplug.h"

#include <bit>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "internal/plughost/answer.h"
#include "internal/plughost/plugin_list.h"

namespace tulvo::ofxplug {

using nlohmann::json;

namespace {

// The shared file holds the pictures as little-endian floats: this
// machine's own order.
static_assert(std::endian::native == std::endian::little);

plughost::PluginList<Plugin>& pluginList() {
  static plughost::PluginList<Plugin> l("ofx");
  return l;
}

// A picture through a plug-in that hung fails at once rather than tying up
// another host process for the whole limit. A rescan forgets them, as the
// plug-in may have been put right.
HungMarks& hungOnes() {
  static auto* hung = new HungMarks;
  return *hung;
}

}  // namespace

std::optional<errs::Error> HungMarks::Of(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mu_);
  auto it = marked_.find(key);
  if (it == marked_.end()) return std::nullopt;
  if (it->second.until <= now) {
    marked_.erase(it);
    return std::nullopt;
  }
  return it->second.said;
}

void HungMarks::Mark(const std::string& key, const errs::Error& said, Clock::time_point now) {
  std::lock_guard lock(mu_);
  // Marks of other sizes and values would otherwise pile up.
  std::erase_if(marked_, [&](const auto& m) { return m.second.until <= now; });
  marked_.insert_or_assign(key, Marked{said, now + HungFor});
}

void HungMarks::Forget() {
  std::lock_guard lock(mu_);
  marked_.clear();
}

std::string Kind(const Param& p) {
  static const std::map<std::string, std::string, std::less<>> kinds = {
      {"OfxParamTypeRGB", "rgb"},          {"OfxParamTypeRGBA", "rgba"},
      {"OfxParamTypeDouble", "number"},    {"OfxParamTypeInteger", "int"},
      {"OfxParamTypeBoolean", "bool"},     {"OfxParamTypeChoice", "choice"},
      {"OfxParamTypeStrChoice", "choice"}, {"OfxParamTypeString", "text"},
      {"OfxParamTypeCustom", "text"},      {"OfxParamTypeDouble2D", "xy"},
      {"OfxParamTypeInteger2D", "xy"},     {"OfxParamTypeDouble3D", "xyz"},
      {"OfxParamTypeInteger3D", "xyz"}};
  auto it = kinds.find(p.type);
  return it == kinds.end() ? "" : it->second;
}

int Size(const Param& p) {
  const std::string k = Kind(p);
  if (k == "rgb" || k == "xyz") return 3;
  if (k == "rgba") return 4;
  if (k == "xy") return 2;
  if (k == "text") return 0;
  return 1;
}

plughost::Helper& Host() {
  // Never destroyed: the exit paths delete the shared files (plughost's
  // Cleanup), and the host ends at the end of its input.
  static auto* host = new plughost::Helper("tulvo-ofx", "TULVO_OFX_BIN", 1, "OFX host");
  return *host;
}

errs::Result<std::vector<Plugin>> scan(plughost::Conn& conn, bool rescan) {
  return pluginList().Scan(conn, rescan);
}

errs::Result<std::vector<Plugin>> Plugins(bool rescan) {
  if (rescan) hungOnes().Forget();
  return pluginList().Of(Host(), rescan);
}

errs::Result<Plugin> Find(std::string_view id) {
  auto list = Plugins(false);
  if (!list) return list.error();
  for (Plugin& p : *list) {
    if (p.id != id) continue;
    if (!p.error.empty())
      return errs::Error(errs::Kind::refused,
                         fmt::format("the OFX plug-in {} can't be used here: {}", id, p.error));
    return std::move(p);
  }
  return errs::Error(errs::Kind::notFound, fmt::format("no OFX plug-in {} on this machine", id));
}

errs::Status Render(const std::string& id, const std::map<std::string, json>& params, int w, int h,
                    std::span<const float> in, double t, std::span<float> out, std::stop_token stop,
                    const Setting& setting) {
  const uint64_t pixels = uint64_t(std::max(w, 0)) * uint64_t(std::max(h, 0));
  if (in.size() < 4 * pixels || out.size() < 4 * pixels)
    return errs::Error(errs::Kind::invalid, "the pictures are smaller than their size");
  const uint64_t bytes = 16 * pixels;
  json values = json::object();
  for (const auto& [name, v] : params) values[name] = v;
  // A heavier picture or setting may only have been slow: it is not refused
  // for a lighter one's hang.
  const std::string hungKey =
      fmt::format("{}\n{}\n{}x{} {}x{} {} {} {}", id, values.dump(), w, h, setting.project_w,
                  setting.project_h, setting.scale_x, setting.scale_y, setting.fps);
  if (std::optional<errs::Error> hung = hungOnes().Of(hungKey, HungMarks::Clock::now()))
    return *hung;
  return Host().Do(
      [&](plughost::Conn& conn) -> errs::Status {
        // A host in a new life lists its plug-ins before it renders.
        if (auto listed = scan(conn, false); !listed) return listed.error();
        auto shm = conn.Shared(2 * bytes);
        if (!shm) return shm.error();
        if (errs::Status st = (*shm)->WriteAt(0, std::as_bytes(in.first(4 * pixels))); !st)
          return st;
        const json request = {{"fps", setting.fps},
                              {"h", h},
                              {"in", 0},
                              {"op", "render"},
                              {"out", bytes},
                              {"params", values},
                              {"plugin", id},
                              {"project_h", setting.project_h},
                              {"project_w", setting.project_w},
                              {"scale_x", setting.scale_x},
                              {"scale_y", setting.scale_y},
                              {"shm", (*shm)->Path()},
                              {"time", t},
                              {"w", w}};
        json answer;
        // A frame's limit, not a scan's: a hung plug-in is stopped while the
        // frames behind it still have a use.
        if (errs::Status asked = conn.Ask(request, answer, RenderLimit, stop); !asked) {
          errs::Error named(asked.error().kind(),
                            fmt::format("the OFX plug-in {}: {}", id, asked.error().message()));
          // The plug-in is what hung, not a slow drawing worth asking again.
          if (named.kind() != errs::Kind::deadline) return named;
          errs::Error hung = errs::Hinted(
              std::move(named), fmt::format("the plug-in {} hangs: turn it off on this clip", id));
          hungOnes().Mark(hungKey, hung, HungMarks::Clock::now());
          return hung;
        }
        auto said = plughost::ReadSaid(answer, "the OFX host");
        if (!said) return said.error();
        if (!said->ok) return errs::Error(fmt::format("the OFX plug-in {}: {}", id, said->error));
        return (*shm)->ReadAt(bytes, std::as_writable_bytes(out.first(4 * pixels)));
      },
      stop);
}

}  // namespace tulvo::ofxplug
