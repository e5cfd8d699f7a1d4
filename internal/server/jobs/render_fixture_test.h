// A real project for the render tests: a clip made once with FFmpeg (10 s
// of testsrc at 320 × 180 and 25 fps with a 1 kHz tone), an engine over it
// with the timeline "Cut" that plays it on V1 and A1, and its render queue.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/host.h"
#include "internal/server/jobs/jobs.h"
#include "internal/testdir/testdir.h"
#include "internal/testdir/children.h"

namespace tulvo::jobs::testing {

inline constexpr int kW = 320, kH = 180;

// The clip's path; made on first use.
const std::string& ClipFile();

// What ffprobe says of a file's streams and format, frames counted.
nlohmann::json Probe(const std::string& path);

// FFmpeg processes that are children of this one.
inline int FFmpegChildren() { return testdir::ChildrenNamed("ffmpeg"); }

class RenderProject : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the project with the timeline "Cut" and binds the queue to it.
  void start(engine::Project p, engine::Timeline t);

  // A job of the timeline at its size over [first, end) with the preset
  // and settings.
  std::shared_ptr<Job> ask(int64_t first, int64_t end, const std::string& preset = "h264",
                           nlohmann::json deliver = nullptr);
  // Queues the job and waits until it has ended; its copy then.
  // A render of 1080p frames through the sanitized compositor takes minutes
  // on a busy machine: the wait is no limit on its speed.
  Job run(std::shared_ptr<Job> job, std::chrono::seconds within = std::chrono::seconds(600));
  // Waits until the job's status is one of the words.
  bool reaches(const std::string& id, const std::vector<std::string>& status,
               std::chrono::seconds within = std::chrono::seconds(120));
  Job copyOf(const std::string& id);
  // The names in the renders folder.
  std::vector<std::string> renders();

  testdir::TempDir dir{"render-project"};
  testdir::TempDir app{"render-app"};
  server::Host host;
  server::Proj proj;
  std::shared_ptr<engine::Engine> eng;
  std::shared_ptr<const engine::Timeline> tl;
  std::unique_ptr<Jobs> q;
};

}  // namespace tulvo::jobs::testing
