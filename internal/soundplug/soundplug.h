// The backend's client of the VST3 host tulvo-vst: the sound plug-ins on
// this machine, and blocks of stereo samples run through one of them. Every
// exchange goes through the one host record, one at a time in each of its
// processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/plughost/helper.h"

namespace tulvo::soundplug {

// One parameter of a plug-in as the host lists it.
struct Field {
  std::string name;  // the key in an op's params and in a render request
  std::string label;
  std::string kind;  // "bool", "number", "int" or "choice"
  std::string units;
  nlohmann::json default_;
  std::optional<double> min;
  std::optional<double> max;
  std::vector<std::string> choices;

  static constexpr auto fields() {
    using namespace jsonform;
    using F = Field;
    return std::tuple{field("name", &F::name),        field("label", &F::label),
                      field("kind", &F::kind),        omitEmpty("units", &F::units),
                      field("default", &F::default_), omitEmpty("min", &F::min),
                      omitEmpty("max", &F::max),      omitEmpty("choices", &F::choices)};
  }
};

// One sound plug-in as the host lists it; the answer of audio.plugins too.
struct Plugin {
  std::string id;  // "vst3:" and 32 hexadecimal digits
  std::string name;
  std::string vendor;
  std::string group;
  std::string version;
  std::string format;
  std::string file;
  int64_t latency = 0;
  std::vector<Field> params;
  std::string error;  // why it can't be used: listed, never rendered

  static constexpr auto fields() {
    using namespace jsonform;
    using P = Plugin;
    return std::tuple{field("id", &P::id),
                      field("name", &P::name),
                      omitEmpty("vendor", &P::vendor),
                      omitEmpty("group", &P::group),
                      omitEmpty("version", &P::version),
                      field("format", &P::format),
                      field("file", &P::file),
                      omitEmpty("latency", &P::latency),
                      omitEmpty("params", &P::params),
                      omitEmpty("error", &P::error)};
  }
};

// The host record: tulvo-vst, named by TULVO_VST_BIN when set.
plughost::Helper& Host();

// The plug-ins on this machine, from the cache while the host process that
// listed them runs; rescan asks that process again.
errs::Result<std::vector<Plugin>> Plugins(bool rescan);

// The usable plug-in with exactly this id.
errs::Result<Plugin> Find(std::string_view id);

// How long one block of sound may take in a plug-in before its host is
// stopped: a few seconds to make and start the plug-in, and the block's own
// length, since a plug-in made to play live renders at least as fast as it
// plays; never more than the hosts' PlugInLimit, so a long clip's hung
// plug-in frees its process in minutes.
inline constexpr std::chrono::seconds RenderStartLimit{10};
std::chrono::nanoseconds RenderLimit(uint64_t frames, double rate);

// Runs the two channels through the plug-in with the values at the rate;
// on success left and right hold its output. They are left as given on
// any failure. A plug-in that gives no answer within RenderLimit fails with
// the kind deadline, named.
errs::Status Render(const std::string& id, const std::map<std::string, nlohmann::json>& params,
                    double rate, std::vector<float>& left, std::vector<float>& right);

// The list inside an exchange Do opened: the cache while it is of this
// connection's process and rescan is false, else asked for.
errs::Result<std::vector<Plugin>> scan(plughost::Conn& conn, bool rescan);

}  // namespace tulvo::soundplug
