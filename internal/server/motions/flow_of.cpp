#include "internal/server/motions/flow_of.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "internal/jsonform/record.h"
#include "internal/project/cache_dir.h"
#include "internal/project/ff_stream.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/host/opcall.h"

namespace tulvo::motions {

namespace fs = std::filesystem;
using project::FlowStep;

namespace {

// One pass over a long source; it goes on when the caller leaves, so the
// next call finds it measured.
constexpr std::chrono::seconds readTime{1200};

// The kept steps, when the file holds at least one step in the form it is
// written in; anything else is measured again.
std::optional<std::vector<FlowStep>> kept(const std::string& path) {
  auto bytes = safefile::Read(path);
  if (!bytes) return std::nullopt;
  auto j = jsonform::parse(*bytes);
  if (!j || !j->is_array() || j->empty()) return std::nullopt;
  std::vector<FlowStep> steps;
  steps.reserve(j->size());
  for (const auto& e : *j) {
    if (!e.is_object()) return std::nullopt;
    FlowStep st;
    for (auto [key, into] :
         {std::pair{"DX", &st.DX}, std::pair{"DY", &st.DY}, std::pair{"Zoom", &st.Zoom},
          std::pair{"Rot", &st.Rot}, std::pair{"Rest", &st.Rest}}) {
      auto v = e.find(key);
      if (v == e.end() || !v->is_number()) return std::nullopt;
      *into = v->get<float>();
    }
    auto cut = e.find("Cut");
    if (cut == e.end() || !cut->is_boolean()) return std::nullopt;
    st.Cut = cut->get<bool>();
    steps.push_back(st);
  }
  return steps;
}

}  // namespace

errs::Result<std::vector<FlowStep>> flowOf(const server::Server& s, std::string_view sourceID) {
  auto file = server::MediaFile(s, sourceID, "plate");
  if (!file) return file.error();
  // An id that would lead out of the cache folder is measured but not kept.
  auto folder = project::InsideCache(s.Dir(), "cache/" + std::string(sourceID));
  const std::string path = folder ? (fs::path(*folder) / "flow.json").string() : "";
  if (folder)
    if (auto steps = kept(path)) return std::move(*steps);

  // Each sample is measured against the one before as it comes, so a long
  // source never sits in memory whole.
  std::vector<FlowStep> steps;
  std::string before;
  project::Frames samples(project::flowBytes, [&](std::string_view sample) {
    if (!before.empty()) steps.push_back(project::FlowBetween(sample, before, flowRate));
    before.assign(sample);
  });
  const std::string grey = fmt::format("fps={},scale={}:{}:flags=area,format=gray", flowRate,
                                       project::flowW, project::flowH);
  // clang-format off
  const std::vector<std::string> args = {
      "-nostdin", "-v", "error", "-i", project::FileArg(file->path), "-map", "0:v:0",
      "-vf", grey, "-f", "rawvideo", "-"};
  // clang-format on
  errs::Status ran = project::Streamed({}, readTime, "ffmpeg", args, std::ref(samples), nullptr);
  if (!ran)
    return errs::Error(fmt::format("{} could not be read: {}", sourceID, ran.error().message()));

  if (folder && safefile::MakeDirs(*folder, 0755))
    (void)safefile::Write(path, jsonform::toJSON(steps), 0644);
  return steps;
}

}  // namespace tulvo::motions
