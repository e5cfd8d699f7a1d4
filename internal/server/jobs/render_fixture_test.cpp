/*
 * Builds the project the render tests share and drives a job queue over it. SetUp describes a
 * one-clip project and passes it to start, which a derived fixture can call with a project of its
 * own; ask then makes a job, run queues it and reaches waits for its status. The queue changes
 * jobs while a test watches, so status is read under q->Mu and results are handed out as copies.
 */
#include "internal/server/jobs/render_fixture_test.h"

#include <algorithm>
#include <filesystem>

#include "internal/osproc/run.h"

namespace tulvo::jobs::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The folder is built before the file because the lambda writes into it, and both last until the
// program ends, so its tests share one clip. If FFmpeg fails, the failure is recorded and the path
// returned all the same.
const std::string& ClipFile() {
  static const testdir::TempDir dir("render-media");
  static const std::string file = [] {
    std::string f = dir / "clip.mkv";
    auto ran = osproc::CombinedOutput(
        {}, osproc::ProbeTime, "ffmpeg",
        {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
         fmt::format("testsrc=s={}x{}:r=25:d=10", kW, kH), "-f", "lavfi", "-i",
         "sine=frequency=1000:sample_rate=48000:duration=10", "-ac", "2", "-c:v", "ffv1", "-c:a",
         "pcm_s16le", f});
    EXPECT_TRUE(ran.status) << ran.output;
    return f;
  }();
  return file;
}

// A failed ffprobe is recorded as a test failure and gives an empty object.
nlohmann::json Probe(const std::string& path) {
  auto ran = osproc::Output({}, osproc::ProbeTime, "ffprobe",
                            {"-v", "error", "-count_frames", "-show_streams", "-show_format",
                             "-of", "json", path});
  EXPECT_TRUE(ran.status) << ran.status.error().message();
  return ran.status ? nlohmann::json::parse(ran.output) : nlohmann::json::object();
}

void RenderProject::SetUp() {
  engine::Project p;
  p.id = "p1";
  p.name = "Render";
  p.fps = 25;
  p.w = kW;
  p.h = kH;
  engine::Source s;
  s.id = "clip";
  s.name = "clip";
  // 10 s at 25 fps, the length of the generated clip.
  s.frames = 250;
  s.fps = 25;
  s.w = kW;
  s.h = kH;
  s.audio = ClipFile();
  s.media = {{"plate", "video", "", 0, ClipFile()}};
  p.sources = {s};
  engine::Timeline t;
  t.fps = 25;
  t.w = kW;
  t.h = kH;
  t.tracks = {{.id = "v1", .kind = "video"}, {.id = "a1", .kind = "audio"}};
  t.clips = jsonform::SharedList<engine::Clip>(std::vector<engine::Clip>{
      {.id = "c1", .track = "v1", .src = "clip", .at = 0, .len = 250},
      {.id = "c2", .track = "a1", .src = "clip", .at = 0, .len = 250}});
  start(std::move(p), std::move(t));
}

// The engine is stored in proj before the queue is made over it. A failed Open leaves just this
// function, with eng, tl and q still null.
void RenderProject::start(engine::Project p, engine::Timeline t) {
  host.App = app.path;
  auto e = engine::Engine::Open(std::move(p), {}, dir.path);
  ASSERT_TRUE(e) << e.error().message();
  eng = std::shared_ptr<engine::Engine>(std::move(*e));
  proj.Eng.store(eng);
  tl = eng->NewTimelineFrom("Cut", std::move(t));
  q = std::make_unique<Jobs>(server::Server{&host, &proj});
  q->Reset();
}

// The queue goes first, while the engine its jobs hold is still open.
void RenderProject::TearDown() {
  q.reset();
  if (eng) eng->Close();
}

// The path stays empty, so the render picks a name. With tl and eng set it draws this very
// timeline instead of looking one up by id.
std::shared_ptr<Job> RenderProject::ask(int64_t first, int64_t end, const std::string& preset,
                                        nlohmann::json deliver) {
  auto job = std::make_shared<Job>();
  job->timeline = tl->id;
  job->name = tl->name;
  job->preset = preset;
  job->range = {first, end};
  job->w = tl->w;
  job->h = tl->h;
  job->deliver = std::move(deliver);
  job->tl = tl;
  job->eng = eng;
  return job;
}

// A job that failed or was cancelled counts as ended here, so the caller has to check the status.
Job RenderProject::run(std::shared_ptr<Job> job, std::chrono::seconds within) {
  const Job queued = q->enqueue(std::move(job));
  EXPECT_TRUE(reaches(queued.id, {"done", "failed", "cancelled"}, within));
  return copyOf(queued.id);
}

bool RenderProject::reaches(const std::string& id, const std::vector<std::string>& status,
                            std::chrono::seconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < until) {
    // Taken before the status is read, so a change between the reading and the wait isn't missed.
    auto next = q->Moved.Next();
    if (auto job = q->Find(id)) {
      std::lock_guard lock(q->Mu);
      if (std::find(status.begin(), status.end(), std::string(job->status)) != status.end())
        return true;
    }
    server::Until(next, 100ms);
  }
  return false;
}

// An unknown id gives an empty Job.
Job RenderProject::copyOf(const std::string& id) {
  auto job = q->Find(id);
  std::lock_guard lock(q->Mu);
  return job ? *job : Job{};
}

std::vector<std::string> RenderProject::renders() {
  std::vector<std::string> out;
  // With the error code, a missing folder gives an empty list instead of an exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir / "renders", ec))
    out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tulvo::jobs::testing
