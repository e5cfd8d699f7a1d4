/*
 * Checks the values given to a plug-in's fields, and renders a clip's sound through its plug-in
 * chain into a cached WAV file. For the render, FFmpeg decodes the sound to raw stereo floats, the
 * plug-ins change the two channels in memory one after another, and a second FFmpeg writes the
 * result. The cache file's name is a hash of the inputs and the plug-in versions, so a file with
 * the right name is taken as the finished answer.
 */
#include "internal/server/audiofx/sound_plugins.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "internal/audio/atempo.h"
#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"
#include "internal/project/stamp.h"
#include "internal/server/host/opcall.h"
#include "internal/textfmt/sha1.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::audiofx {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// FFmpeg's f32le samples are copied as this machine's floats.
static_assert(std::endian::native == std::endian::little);

// The cause's kind kept under a text that names more.
errs::Error wrapped(const errs::Error& cause, std::string text) {
  return errs::Error(cause.kind(), std::move(text));
}

std::string joined(const std::vector<std::string>& list, std::string_view sep) {
  std::string out;
  // The separator goes in once there is text before it, so an empty item further on still keeps
  // its place.
  for (const std::string& s : list) out += (out.empty() ? "" : std::string(sep)) + s;
  return out;
}

// The expectation a value failed, or empty when it passed into out.
std::string checked(const soundplug::Field& f, const json& v, json& out) {
  if (f.kind == "bool") {
    if (!v.is_boolean()) return "true or false";
    out = v;
    return "";
  }
  if (f.kind == "choice") {
    // A choice field without names still has one place, 0.
    const int64_t places = std::max<int64_t>(1, int64_t(f.choices.size()));
    if (v.is_number()) {
      // A number is cut to its place, so 1.9 picks choice 1. The test below is written so that a
      // NaN fails it too.
      const double i = std::trunc(v.get<double>());
      if (!(i >= 0 && i < double(places))) return fmt::format("a choice from 0 to {}", places - 1);
      out = i + 0.0;  // -0.5 cuts to -0: stored as 0
      return "";
    }
    if (v.is_string()) {
      // Names match in any case, and the place is what gets stored, so a name and its number end
      // up as the same value.
      const std::string want = textfmt::Lower(v.get<std::string>());
      for (size_t k = 0; k < f.choices.size(); ++k)
        if (textfmt::Lower(f.choices[k]) == want) {
          out = double(k);
          return "";
        }
      return "one of " + joined(f.choices, ", ");
    }
    return "a choice's name or place";
  }
  if (!v.is_number()) return "a number";
  double x = v.get<double>();
  // Rounded before the range is checked: 10.4 in a whole-number field that ends at 10 becomes 10
  // and passes.
  if (f.kind == "int") x = double(textfmt::Round(x));
  if (f.min && f.max) {
    // A field may have its ends the other way round; the check sorts them, while the message shows
    // them in the field's own order.
    const double lo = std::min(*f.min, *f.max), hi = std::max(*f.min, *f.max);
    // The small slack lets through a value that floating-point arithmetic has put just past an
    // end. The range is checked only when the field has both ends.
    if (!(x >= lo - 1e-9 && x <= hi + 1e-9))
      return fmt::format("{} to {}{}", textfmt::ShortNumber(*f.min), textfmt::ShortNumber(*f.max),
                         f.units.empty() ? "" : " " + f.units);
  }
  out = x;
  return "";
}

}  // namespace

// The first bad name or value ends the check with an error, so a result has every given value
// converted. Fields that were not given are left out; no defaults are filled in.
errs::Result<std::map<std::string, json>> soundParams(const soundplug::Plugin& p,
                                                      const std::map<std::string, json>& given) {
  // Points into the plug-in's own fields, so it must not outlive p.
  std::map<std::string, const soundplug::Field*> byName;
  for (const soundplug::Field& f : p.params) byName[f.name] = &f;
  std::vector<std::string> names;
  for (const auto& [name, f] : byName) names.push_back(name);
  std::map<std::string, json> out;
  for (const auto& [name, v] : given) {
    auto it = byName.find(name);
    if (it == byName.end())
      return errs::Hinted(errs::Error(errs::Kind::invalid, fmt::format("{} has no field {}", p.name,
                                                                       textfmt::Quote(name))),
                          "its fields: " + joined(names, ", "));
    json stored;
    if (std::string want = checked(*it->second, v, stored); !want.empty())
      return errs::Error(errs::Kind::invalid, fmt::format("{}'s {} is {}", p.name, name, want));
    out[name] = std::move(stored);
  }
  return out;
}

std::string plugSoundKeyText(const PlugSoundAsk& a, const std::vector<std::string>& versions) {
  // Anything that changes the rendered sound has to be in this list, or an old file would be
  // returned for new settings. The order and number format count as well: changing them renames
  // every file, and all sounds are rendered again.
  const std::vector<std::string> parts = {
      a.file,
      project::StampOf(a.file),
      a.ramp,
      textfmt::ShortNumber(a.first),
      textfmt::ShortNumber(a.span),
      textfmt::ShortNumber(a.r),
      textfmt::ShortNumber(a.fps),
      std::to_string(a.total),
      textfmt::NumberList(a.clip->route),
      jsonform::toJSON(a.chain),
      json(versions).dump(),
  };
  return joined(parts, "|");
}

std::string plugSoundFilter(const PlugSoundAsk& a) {
  std::string f;
  // The channels are picked before the conversion to stereo, which would otherwise have mixed them
  // already: a route of 2 and 3 gives "pan=stereo|c0=c2|c1=c3,".
  if (a.ramp.empty() && a.clip->route.size() == 2)
    f += fmt::format("pan=stereo|c0=c{}|c1=c{},", a.clip->route[0], a.clip->route[1]);
  f += "aresample=48000,aformat=channel_layouts=stereo";
  // A ramp's sound is already re-timed, so reversing it or changing its tempo here would do so
  // twice. With r = -2 the sound is reversed and then sped up by 2.
  if (a.ramp.empty()) {
    if (a.r < 0) f += ",areverse";
    if (std::abs(a.r) != 1) f += audio::Atempo(std::abs(a.r));
  }
  return f;
}

errs::Result<std::string> PluginSound(const std::string& project, const PlugSoundAsk& a) {
  const std::string& id = a.clip->id;
  auto failed = [&](const errs::Error& e) {
    return wrapped(e, fmt::format("{}: {}", id, e.message()));
  };
  std::vector<std::string> versions;
  // The versions are part of the file name, so the chain is looked up before the cache: a plug-in
  // that can't be found is an error even if the sound was rendered earlier.
  for (const engine::PluginFX& fx : a.chain) {
    auto p = soundplug::Find(fx.plugin);
    if (!p) return failed(p.error());
    versions.push_back(p->version);
  }
  const fs::path folder = fs::path(project) / "cache" / "plugsound";
  const std::string final = (folder / (textfmt::Sha1Hex(plugSoundKeyText(a, versions)) + ".wav")).string();
  std::error_code ec;
  // Existence is the whole test for a finished render, which is why the file is written under
  // another name first.
  if (fs::exists(final, ec)) return final;
  fs::create_directories(folder, ec);
  if (ec) return errs::Error(errs::Kind::io, fmt::format("{}: {}", folder.string(), ec.message()));

  std::vector<std::string> args = {"-nostdin", "-v", "error"};
  // Set before -i, the options limit what is read, before any change of speed: a span of 100 at 25
  // fps reads 4 s, which a speed of 2 then plays in 2 s. A ramp is read from its start for the
  // timeline length instead.
  if (a.ramp.empty())
    args.insert(args.end(),
                {"-ss", server::Secs(a.first), "-t", server::Secs(a.span / a.fps), "-i", a.file});
  else
    args.insert(args.end(), {"-t", server::Secs(double(a.total) / a.fps), "-i", a.ramp});
  args.insert(args.end(), {"-map", "0:a:0", "-af", plugSoundFilter(a), "-f", "f32le", "-ac", "2",
                           "-ar", "48000", "-"});
  auto read = osproc::Output({}, osproc::DecodeTime, "ffmpeg", std::move(args));
  if (!read.status)
    return wrapped(read.status.error(), fmt::format("the sound of {} for its plug-ins: {}", id,
                                                    read.status.error().message()));

  // A stereo pair of 4-byte floats takes 8 bytes; the division drops an incomplete pair at the
  // end.
  const size_t n = read.output.size() / 8;
  std::vector<float> left(n), right(n);
  // Splits the interleaved samples into one array a channel for the plug-ins. Copying bytes avoids
  // reading the string's memory as floats.
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(&left[i], read.output.data() + 8 * i, 4);
    std::memcpy(&right[i], read.output.data() + 8 * i + 4, 4);
  }
  read.output.clear();
  // Each plug-in works in place on what the one before it left, so the chain's order is heard.
  // Both channels must still hold n samples afterwards, as the loop below counts by n.
  for (const engine::PluginFX& fx : a.chain)
    if (errs::Status st = soundplug::Render(fx.plugin, fx.params, 48000, left, right); !st)
      return failed(st.error());

  std::string frames(8 * n, '\0');
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(frames.data() + 8 * i, &left[i], 4);
    std::memcpy(frames.data() + 8 * i + 4, &right[i], 4);
  }
  // Written beside the final file, so that a failed encode can't leave a half-written file under
  // the name the cache check looks for. The .wav ending tells FFmpeg the container, and -y
  // replaces a part file left from before.
  const std::string part = final + ".part.wav";
  osproc::Command cmd{.program = "ffmpeg",
                      .args = {"-nostdin", "-v", "error", "-y", "-f", "f32le", "-ar", "48000",
                               "-ac", "2", "-i", "pipe:0", "-c:a", "pcm_f32le", part}};
  osproc::KillTree(cmd);
  std::string said;
  // Both output streams go into one text, so the error can quote what FFmpeg said.
  auto gather = [&](std::string_view block) { said += block; };
  errs::Status wrote =
      osproc::Stream({}, osproc::DecodeTime, cmd, gather, gather, {.input = frames});
  if (!wrote)
    return wrapped(wrote.error(), fmt::format("the sound of {} through its plug-ins: {}: {}", id,
                                              wrote.error().message(), textfmt::TrimSpace(said)));
  // The part file is in the same folder, so this is a plain rename without copying, and the final
  // name appears with the whole file behind it.
  fs::rename(part, final, ec);
  if (ec) return errs::Error(errs::Kind::io, fmt::format("{}: {}", final, ec.message()));
  return final;
}

}  // namespace tulvo::audiofx
