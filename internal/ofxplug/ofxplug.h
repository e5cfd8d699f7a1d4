// The backend's client of the OpenFX host tulvo-ofx: the picture plug-ins
// on this machine, and pictures run through one of them. Every exchange
// goes through the one host record, one at a time in each of its processes,
// so a plug-in that hangs holds up only the picture that called it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/plughost/helper.h"

namespace tulvo::ofxplug {

// One parameter of a plug-in as the host lists it.
struct Param {
  std::string name;  // the key of its value in a render
  std::string type;  // its OpenFX parameter type name
  std::string label;
  std::string hint;
  bool secret = false;
  std::string group;
  nlohmann::json default_;
  std::vector<double> min, max;            // per component, as shown
  std::vector<double> hard_min, hard_max;  // per component, what a value keeps to
  std::vector<std::string> options;

  static constexpr auto fields() {
    using namespace jsonform;
    using P = Param;
    return std::tuple{field("name", &P::name),
                      field("type", &P::type),
                      field("label", &P::label),
                      omitEmpty("hint", &P::hint),
                      omitEmpty("secret", &P::secret),
                      omitEmpty("group", &P::group),
                      omitEmpty("default", &P::default_),
                      omitEmpty("min", &P::min),
                      omitEmpty("max", &P::max),
                      omitEmpty("hard_min", &P::hard_min),
                      omitEmpty("hard_max", &P::hard_max),
                      omitEmpty("options", &P::options)};
  }
};

// The kind of control a parameter needs ("rgb", "number", "choice", …),
// empty for a type offered to no one.
std::string Kind(const Param& p);
// How many numbers its value has: 0 for text.
int Size(const Param& p);

// One plug-in as the host lists it.
struct Plugin {
  std::string id;
  std::string label;
  std::string group;
  std::string version;
  std::string file;
  std::string context;  // the image-effect context the host uses for it
  std::vector<Param> params;
  std::string error;                     // why it can't be used: listed, never rendered
  std::vector<std::string> unconnected;  // its clips the host never gives a picture

  static constexpr auto fields() {
    using namespace jsonform;
    using P = Plugin;
    return std::tuple{field("id", &P::id),
                      omitEmpty("label", &P::label),
                      omitEmpty("group", &P::group),
                      field("version", &P::version),
                      field("file", &P::file),
                      omitEmpty("context", &P::context),
                      omitEmpty("params", &P::params),
                      omitEmpty("error", &P::error),
                      omitEmpty("unconnected", &P::unconnected)};
  }
};

// The host record: tulvo-ofx, named by TULVO_OFX_BIN when set.
plughost::Helper& Host();

// The plug-ins on this machine, from the cache while the host process that
// listed them runs; rescan asks that process again, and forgets the
// plug-ins that hung.
errs::Result<std::vector<Plugin>> Plugins(bool rescan);

// The usable plug-in with exactly this id.
errs::Result<Plugin> Find(std::string_view id);

// How long one picture may take in a plug-in before its host is stopped.
inline constexpr std::chrono::seconds RenderLimit{15};

// What a plug-in is told of the picture: the timeline's rate, the
// project's (output's) size, 0 for the picture's own, and how big the
// picture is drawn against it, so that sizes in pixels of the project look
// alike in a preview and in the render.
struct Setting {
  double fps = 24;
  int project_w = 0, project_h = 0;
  double scale_x = 1, scale_y = 1;
};

// How long a plug-in that gave no answer is refused at once: a hung one
// costs at most one RenderLimit in this time, one that was slow once comes
// back.
inline constexpr std::chrono::seconds HungFor{60};

// The plug-ins that hung, by what they were asked (key), and what their
// render said, each until HungFor after it hung; Forget drops them all.
class HungMarks {
 public:
  using Clock = std::chrono::steady_clock;
  std::optional<errs::Error> Of(const std::string& key, Clock::time_point now);
  void Mark(const std::string& key, const errs::Error& said, Clock::time_point now);
  void Forget();

 private:
  struct Marked {
    errs::Error said;
    Clock::time_point until;
  };
  std::mutex mu_;
  std::map<std::string, Marked> marked_;
};

// Runs the w × h picture in (RGBA floats, row after row, first row first)
// through the plug-in with the values at time t into out; both hold at
// least w × h × 4 floats.
// A stop asked for on stop gives the render up as cancelled, also while it
// waits for the host. A plug-in that gave no answer within RenderLimit
// fails so again at once for a picture of the same size, setting and
// values, for HungFor or until a rescan.
errs::Status Render(const std::string& id, const std::map<std::string, nlohmann::json>& params,
                    int w, int h, std::span<const float> in, double t, std::span<float> out,
                    std::stop_token stop = {}, const Setting& setting = {});

// The list inside an exchange Do opened: the cache while it is of this
// connection's process and rescan is false, else asked for.
errs::Result<std::vector<Plugin>> scan(plughost::Conn& conn, bool rescan);

}  // namespace tulvo::ofxplug
