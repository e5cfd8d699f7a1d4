/*
 * Makes media files with FFmpeg and opens an engine over sources that point at them, so that tests
 * can call the finishing code as a server would.
 */
#include "internal/server/picture/finish/finish_fixture_test.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "internal/osproc/look_path.h"
#include "internal/osproc/run.h"

namespace tulvo::finish::testing {

namespace fs = std::filesystem;

std::string MakeMedia(const std::string& folder, const std::string& name,
                      const std::vector<std::string>& args) {
  const std::string path = (fs::path(folder) / name).string();
  std::vector<std::string> all = {"-v", "error", "-y", "-nostdin"};
  all.insert(all.end(), args.begin(), args.end());
  // FFmpeg takes the output last, after the options that apply to it.
  all.push_back(path);
  osproc::Ran ran = osproc::CombinedOutput({}, osproc::ProbeTime, "ffmpeg", all);
  // The check does not end the test, so the path comes back even when no file was made.
  EXPECT_TRUE(ran.status) << ran.status.error().message() << ": " << ran.output;
  return path;
}

engine::Source SourceOf(const std::string& id, const std::string& file, int64_t w, int64_t h,
                        int64_t frames, bool still) {
  engine::Source s;
  s.id = id;
  s.name = id;
  s.frames = frames;
  s.fps = 25;
  s.w = w;
  s.h = h;
  s.still = still;
  // "plate" is the kind of media BurntInCut asks for.
  s.media = {{"plate", still ? "image" : "video", "", 0, file}};
  return s;
}

Project::Project(std::vector<engine::Source> sources) {
  engine::Project p;
  p.id = "p1";
  p.name = "Finish";
  p.fps = 25;
  p.w = 384;
  p.h = 216;
  p.sources = std::move(sources);
  auto e = engine::Engine::Open(std::move(p), {}, dir.path);
  // A constructor has no result to give an error in, so it throws.
  if (!e) throw std::runtime_error(e.error().message());
  eng = std::shared_ptr<engine::Engine>(std::move(*e));
  proj->Eng.store(eng);
}

// Closes the engine while its folder still exists: dir is the first member, so it is destroyed
// last.
Project::~Project() { eng->Close(); }

}  // namespace tulvo::finish::testing
