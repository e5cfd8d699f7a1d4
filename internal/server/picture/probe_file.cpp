/*
 * Runs ffprobe on a file's first video stream and turns its JSON into a Probed, cached under a
 * mutex for the life of the process. probeFile goes from stat to key to cache to ffprobe; parse
 * fills in the fields it finds and leaves the defaults for the rest. A run that gave up returns
 * before the insert, so only finished answers are cached.
 */
#include "internal/server/picture/probe_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/logtail/log.h"
#include "internal/osproc/run.h"
#include "internal/project/ff_stream.h"

namespace tulvo::picture {

namespace {

std::mutex mu;
std::map<std::string, Probed> probes;  // by path, size and modification time

// Whether a tag or side-data value names a turn: anything but 0.
bool turned(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>() != 0;
  return v.is_string() && !v.get<std::string>().empty() && v.get<std::string>() != "0";
}

Probed parse(const std::string& out) {
  Probed p;
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object, so it
  // ends as an empty record like a file with no video stream.
  const nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
  if (!j.is_object() || !j.contains("streams") || !j["streams"].is_array() || j["streams"].empty())
    return p;
  const nlohmann::json& s = j["streams"][0];
  if (!s.is_object()) return p;
  auto text = [&](const char* key) {
    return s.contains(key) && s[key].is_string() ? s[key].get<std::string>() : "";
  };
  auto whole = [&](const char* key) {
    return s.contains(key) && s[key].is_number_integer() ? s[key].get<int>() : 0;
  };
  p.codec = text("codec_name");
  p.pix = text("pix_fmt");
  p.w = whole("width");
  p.h = whole("height");
  p.full = text("color_range") == "pc";
  if (s.contains("tags") && s["tags"].is_object() && s["tags"].contains("rotate"))
    p.turn = turned(s["tags"]["rotate"]);
  // A rotate tag is a string such as "90", while side data holds a number such as -90; either sets
  // turn, and a zero here doesn't clear what the tag set.
  if (s.contains("side_data_list") && s["side_data_list"].is_array())
    for (const nlohmann::json& d : s["side_data_list"])
      if (d.is_object() && d.contains("rotation") && turned(d["rotation"])) p.turn = true;
  return p;
}

}  // namespace

Probed probeFile(std::stop_token stop, const std::string& path) {
  struct stat st {};
  std::string key = path;
  // When stat fails, the path alone is the key; once stat works again the key differs and ffprobe
  // is asked afresh.
  if (::stat(path.c_str(), &st) == 0)
    key = fmt::format("{}\n{}\n{}.{}", path, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  {
    std::lock_guard lock(mu);
    if (auto it = probes.find(key); it != probes.end()) return it->second;
  }
  osproc::Ran ran = osproc::Output(
      std::move(stop), osproc::ProbeTime, "ffprobe",
      {"-v", "error", "-select_streams", "v:0", "-show_entries",
       "stream=codec_name,pix_fmt,width,height,color_range:stream_side_data=rotation:stream_tags="
       "rotate",
       "-of", "json", project::FileArg(path)});
  if (osproc::GaveUp(ran.status)) {
    // Asked again next time: the file itself may well be readable.
    logtail::Logf("picture: how {} is stored: {}", std::filesystem::path(path).filename().string(),
                  ran.status.error().message());
    return Probed{};
  }
  Probed p = ran.status ? parse(ran.output) : Probed{};
  std::lock_guard lock(mu);
  probes.insert_or_assign(key, p);
  return p;
}

}  // namespace tulvo::picture
