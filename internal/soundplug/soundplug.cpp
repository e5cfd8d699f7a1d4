#include "internal/soundplug/soundplug.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <span>

#include <fmt/format.h>

#include "internal/plughost/answer.h"
#include "internal/plughost/plugin_list.h"

namespace tulvo::soundplug {

using nlohmann::json;

namespace {

// The shared file holds the samples as little-endian floats: this
// machine's own order.
static_assert(std::endian::native == std::endian::little);

plughost::PluginList<Plugin>& pluginList() {
  static plughost::PluginList<Plugin> l("sound");
  return l;
}

std::span<const std::byte> bytesOf(const std::vector<float>& v) {
  return std::as_bytes(std::span(v));
}

}  // namespace

plughost::Helper& Host() {
  // Never destroyed: the exit paths delete the shared files (plughost's
  // Cleanup), and the host ends at the end of its input.
  static auto* host = new plughost::Helper("tulvo-vst", "TULVO_VST_BIN", 1, "sound plug-in host");
  return *host;
}

errs::Result<std::vector<Plugin>> scan(plughost::Conn& conn, bool rescan) {
  return pluginList().Scan(conn, rescan);
}

errs::Result<std::vector<Plugin>> Plugins(bool rescan) { return pluginList().Of(Host(), rescan); }

errs::Result<Plugin> Find(std::string_view id) {
  auto list = Plugins(false);
  if (!list) return list.error();
  for (Plugin& p : *list) {
    if (p.id != id) continue;
    if (!p.error.empty())
      return errs::Error(
          errs::Kind::refused,
          fmt::format("the sound plug-in {} can't be used here: {}", p.name, p.error));
    return std::move(p);
  }
  return errs::Error(errs::Kind::notFound, fmt::format("no sound plug-in {} on this machine", id));
}

std::chrono::nanoseconds RenderLimit(uint64_t frames, double rate) {
  using Seconds = std::chrono::duration<double>;
  const Seconds length(rate > 0 ? double(frames) / rate : 0);
  // Capped in floating point, so a length past any clip's cannot overflow.
  const Seconds limit = std::min<Seconds>(RenderStartLimit + length, plughost::PlugInLimit);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
}

errs::Status Render(const std::string& id, const std::map<std::string, json>& params, double rate,
                    std::vector<float>& left, std::vector<float>& right) {
  if (left.size() != right.size())
    return errs::Error(errs::Kind::invalid, "the two channels differ in length");
  const uint64_t n = left.size();
  if (n == 0) return {};
  json values = json::object();
  for (const auto& [name, v] : params) values[name] = v;
  return Host().Do([&](plughost::Conn& conn) -> errs::Status {
    // A host in a new life lists its plug-ins before it renders.
    if (auto listed = scan(conn, false); !listed) return listed.error();
    auto shm = conn.Shared(16 * n);
    if (!shm) return shm.error();
    if (errs::Status st = (*shm)->WriteAt(0, bytesOf(left)); !st) return st;
    if (errs::Status st = (*shm)->WriteAt(4 * n, bytesOf(right)); !st) return st;
    const json request = {
        {"frames", n},      {"in", 0},      {"op", "render"}, {"out", 8 * n},
        {"params", values}, {"plugin", id}, {"rate", rate},   {"shm", (*shm)->Path()}};
    json answer;
    // The block's limit, not a scan's: a hung plug-in is stopped in seconds.
    if (errs::Status asked = conn.Ask(request, answer, RenderLimit(n, rate)); !asked) {
      errs::Error named(asked.error().kind(),
                        fmt::format("the sound plug-in {}: {}", id, asked.error().message()));
      if (named.kind() == errs::Kind::deadline)
        return errs::Hinted(std::move(named),
                            fmt::format("the plug-in {} hangs: turn it off on this clip", id));
      return named;
    }
    auto said = plughost::ReadSaid(answer, "the plug-in host");
    if (!said) return said.error();
    if (!said->ok) return errs::Error(fmt::format("the sound plug-in {}: {}", id, said->error));
    // Read into copies so a failed read leaves the caller's channels as given.
    std::vector<float> outL(n), outR(n);
    if (errs::Status st = (*shm)->ReadAt(8 * n, std::as_writable_bytes(std::span(outL))); !st)
      return st;
    if (errs::Status st = (*shm)->ReadAt(12 * n, std::as_writable_bytes(std::span(outR))); !st)
      return st;
    left = std::move(outL);
    right = std::move(outR);
    return {};
  });
}

}  // namespace tulvo::soundplug
