// Renders through the built tulvo-backend that a full or read-only disk, a
// crash or a stop cuts short, and renders of two projects that share the
// host's one render slot.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/tulvo-backend/backend_harness_test.h"
#include "internal/testdir/processes.h"
#include "internal/testdir/testdir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tulvo::backend::testing;
using nlohmann::json;
using tulvo::testdir::TempDir;

constexpr int kFrames = 250;

// 10 s of 320 × 180 testsrc2 at 25 fps with a tone, made once.
const std::string& film() {
  static TempDir dir{"render-film"};
  static const std::string path = [] {
    const std::string out = dir / "film.mkv";
    const std::string cmd =
        "ffmpeg -v error -y -nostdin -f lavfi -i testsrc2=size=320x180:rate=25 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000 -t 10 -c:v libx264 -preset ultrafast -pix_fmt "
        "yuv420p -c:a pcm_s16le " +
        out + " </dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg made no film");
    return out;
  }();
  return path;
}

// Runs the program to its end; its exit code (-1 for a signal) and what it
// printed.
std::pair<int, std::string> run(std::vector<std::string> args) {
  int o[2];
  if (::pipe2(o, O_CLOEXEC) != 0) return {-1, "pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(o[1], 1);
    ::dup2(o[1], 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(o[1]);
  std::string out = slurp(o[0]);
  ::close(o[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// The same in the mount namespace of that process.
std::pair<int, std::string> runIn(pid_t pid, std::vector<std::string> args) {
  args.insert(args.begin(), {"nsenter", "-t", std::to_string(pid), "-m", "--"});
  return run(std::move(args));
}

// A project of 320 × 180 at 25 fps whose first timeline plays the film.
struct Cut {
  std::string in, dir, tl;
};

Cut cutOf(Running& r, const std::string& name) {
  auto made = r.Do("POST", "/api/projects",
                   json{{"name", name}, {"w", 320}, {"h", 180}, {"fps", 25}}.dump());
  if (made.status != 200) throw std::runtime_error("no project: " + made.body);
  Cut c{"?project=" + made.Json()["id"].get<std::string>(), made.Json()["path"], ""};
  if (r.Do("POST", "/api/imports" + c.in, json{{"paths", {film()}}}.dump()).status != 200)
    throw std::runtime_error("no import");
  json list;
  for (int i = 0; i < 1800; ++i) {
    list = r.Do("GET", "/api/imports" + c.in).Json();
    if (list.is_array() && list.size() == 1 && list[0]["status"] == "done") break;
    if (list.is_array() && list.size() == 1 && list[0]["status"] == "failed")
      throw std::runtime_error("import failed: " + list.dump());
    std::this_thread::sleep_for(50ms);
  }
  const std::string src = r.Do("GET", "/api/project" + c.in).Json()["project"]["sources"][0]["id"];
  c.tl = r.Do("GET", "/api/timelines" + c.in).Json()["timelines"][0]["id"];
  auto put = r.Do("POST", "/api/ops/timeline.insert" + c.in,
                  json{{"src", src}, {"len", kFrames}, {"at", 0}}.dump());
  if (put.Json()["status"] != "ok") throw std::runtime_error("no cut: " + put.body);
  return c;
}

// Queues a render of the cut; the job as queued.
json queue(Running& r, const Cut& c, json ask) {
  ask["timeline"] = c.tl;
  auto queued = r.Do("POST", "/api/jobs" + c.in, ask.dump());
  EXPECT_EQ(queued.status, 200) << queued.body;
  return queued.Json();
}

json jobOf(Running& r, const Cut& c, const std::string& id) {
  const json list = r.Do("GET", "/api/jobs" + c.in).Json();
  for (const auto& job : list["jobs"])
    if (job["id"] == id) return job;
  return nullptr;
}

// The job once the test holds for it, or as last read after a minute.
json jobUntil(Running& r, const Cut& c, const std::string& id,
              const std::function<bool(const json&)>& test) {
  json job;
  for (int i = 0; i < 3000; ++i) {
    job = jobOf(r, c, id);
    if (!job.is_null() && test(job)) break;
    std::this_thread::sleep_for(20ms);
  }
  return job;
}

bool ended(const json& job) {
  return job["status"] == "done" || job["status"] == "failed" || job["status"] == "cancelled";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The names in the folder as this process sees it.
std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RenderFailures, AFullAndThenAReadOnlyDiskFailInTheSystemsWordsAndLeaveNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk over renders/ needs root";
  if (run({"unshare", "-m", "true"}).first != 0)
    GTEST_SKIP() << "unshare -m is refused here: " << run({"unshare", "-m", "true"}).second;
  Started s;
  Running r(s, {}, {"unshare", "-m", "--propagation", "private"});
  const Cut c = cutOf(r, "Full");
  const std::string renders = c.dir + "/renders";
  fs::create_directories(renders);
  if (auto [code, said] =
          runIn(r.b.pid, {"mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", renders});
      code != 0)
    GTEST_SKIP() << "nsenter or mount is refused here: " << said;

  struct Case {
    std::vector<std::string> remount;  // before the render
    std::string says;
  };
  for (const Case& k : std::vector<Case>{
           {{}, "No space left on device"},
           {{"mount", "-o", "remount,ro", renders}, "Read-only file system"},
       }) {
    SCOPED_TRACE(k.says);
    if (!k.remount.empty()) {
      ASSERT_EQ(runIn(r.b.pid, k.remount).first, 0);
    }
    // Lossless, the frames fill 2 MiB long before the end.
    const json queued = queue(r, c, {{"preset", "h264"}, {"deliver", {{"codec", "ffv1"}}}});
    const json job = jobUntil(r, c, queued["id"], ended);
    EXPECT_EQ(job["status"], "failed") << job;
    EXPECT_TRUE(contains(job.value("error", ""), k.says)) << job;
    EXPECT_FALSE(job.contains("path")) << job;
    auto [code, listed] = runIn(r.b.pid, {"ls", "-A", renders});
    EXPECT_EQ(code, 0) << listed;
    EXPECT_EQ(listed, "") << "neither the part nor the final file stays";
  }
}

// The jobs the journal lists.
json journal(const std::string& project) {
  std::ifstream in(project + "/cache/jobs.json");
  return json::parse(in, nullptr, false);
}

// Whether a process of that name runs with the text among its arguments.
bool runsWith(const std::string& program, const std::string& text) {
  for (const auto& p : tulvo::testdir::Processes())
    if (fs::path(p.Program()).filename() == program && contains(p.cmdline, text)) return true;
  return false;
}

TEST(RenderFailures, ARenderCutShortByACrashOrAStopComesBackAndFinishes) {
  struct Case {
    int sig;
    int exit;
    // The job's status in the journal after the end: a crash leaves whatever
    // was last written, which is "running" when the worker took the job
    // before its queuing wrote the journal.
    std::set<std::string> journalled;
    bool partLeft;  // whether the cut-short part file stays until the restart
  };
  for (const Case& k : std::vector<Case>{
           {SIGKILL, -1, {"queued", "running"}, true},
           {SIGTERM, 0, {"paused"}, false},
       }) {
    SCOPED_TRACE(k.sig);
    Started s;
    Cut c;
    std::string id;
    {
      Running r(s);
      c = cutOf(r, "Crash");
      id = queue(r, c, {{"preset", "h264"}})["id"];
      const std::string part = c.dir + "/renders/." + id + ".part.mp4";
      const json going = jobUntil(r, c, id, [&](const json& job) {
        return ended(job) ||
               (job["status"] == "running" && job["progress"] > 0.1 && fs::exists(part));
      });
      ASSERT_EQ(going["status"], "running") << "the render ended before it could be cut short";
      ASSERT_TRUE(runsWith("ffmpeg", part));
      ::kill(r.b.pid, k.sig);
      EXPECT_EQ(r.b.Wait(), k.exit);
      bool left = true;
      for (int i = 0; i < 100 && left; ++i, std::this_thread::sleep_for(20ms))
        left = runsWith("ffmpeg", part);
      EXPECT_FALSE(left) << "its ffmpeg ends with the backend";
      EXPECT_EQ(names(c.dir + "/renders"), k.partLeft
                                               ? std::vector<std::string>{"." + id + ".part.mp4"}
                                               : std::vector<std::string>{})
          << "nothing under the final name";
      const json listed = journal(c.dir);
      ASSERT_EQ(listed.size(), 1u) << listed;
      EXPECT_TRUE(k.journalled.contains(listed[0].value("status", ""))) << listed;
      // A crash leaves its host.json; the next start writes its own.
      fs::remove(s.data / "host.json");
    }
    Running again(s);
    const json job = jobUntil(again, c, id, ended);
    EXPECT_EQ(job["status"], "done") << job;
    EXPECT_EQ(job["resumed"], 1) << job;
    ASSERT_TRUE(job.contains("file")) << job;
    EXPECT_EQ(names(c.dir + "/renders"), std::vector<std::string>{job["file"]})
        << "the stale part file is gone";
    EXPECT_EQ(again.Stop(), 0);
  }
}

// The program's path on PATH, or empty.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string file = dirs.substr(at, end - at) + "/" + name;
    if (end > at && ::access(file.c_str(), X_OK) == 0) return file;
    at = end + 1;
  }
  return "";
}

TEST(RenderFailures, AStopOrACrashWhileTheFileIsCheckedRendersItAgainToTheSamePath) {
  // The measuring run of FFmpeg (the one with blackdetect) waits first, so
  // the signal comes while the file is checked.
  TempDir tools{"render-tools"};
  const std::string real = onPath("ffmpeg");
  ASSERT_FALSE(real.empty());
  fs::create_directories(tools / "bin");
  std::ofstream(tools / "bin/ffmpeg") << "#!/bin/sh\ncase \"$*\" in *blackdetect*) sleep 2;; esac\n"
                                      << "exec '" << real << "' \"$@\"\n";
  fs::permissions(tools / "bin/ffmpeg", fs::perms::owner_all);
  const std::map<std::string, std::string> env{{"PATH", tools / "bin" + ":" + std::getenv("PATH")}};
  struct Case {
    int sig;
    int exit;
    std::string journalled;
  };
  for (const Case& k : std::vector<Case>{{SIGTERM, 0, "paused"}, {SIGKILL, -1, "checking"}}) {
    Started s;
    Cut c;
    std::string id, path;
    {
      Running r(s, env);
      c = cutOf(r, "Checked");
      Stream reader(s.port, r.token, c.in);
      ASSERT_TRUE(reader.Until(": hello\n\n"));
      id = queue(r, c, {{"preset", "h264"}})["id"];
      ASSERT_TRUE(reader.Until(R"("status":"checking")"));
      ::kill(r.b.pid, k.sig);
      EXPECT_EQ(r.b.Wait(), k.exit) << k.sig;
      const json listed = journal(c.dir);
      ASSERT_EQ(listed.size(), 1u) << listed;
      EXPECT_EQ(listed[0]["status"], k.journalled) << listed;
      ASSERT_TRUE(listed[0].contains("path")) << listed;
      path = listed[0]["path"];
      EXPECT_TRUE(fs::exists(path)) << "the file made stays";
      // A crash leaves its host.json; the next start writes its own.
      fs::remove(s.data / "host.json");
    }
    Running again(s, env);
    const json job = jobUntil(again, c, id, ended);
    EXPECT_EQ(job["status"], "done") << k.sig << ": " << job;
    EXPECT_EQ(job["resumed"], 1) << job;
    EXPECT_EQ(job["path"], path) << job;
    EXPECT_EQ(names(c.dir + "/renders"), std::vector<std::string>{fs::path(path).filename()});
    EXPECT_EQ(again.Stop(), 0);
  }
}

TEST(RenderQueue, WithOneRenderSlotTwoProjectsRendersRunOneAtATime) {
  Started s;
  s.flags = {"-render-slots", "1"};
  Running r(s);
  const Cut first = cutOf(r, "First"), second = cutOf(r, "Second");
  const std::string a = queue(r, first, {{"preset", "h264"}})["id"];
  const std::string b = queue(r, second, {{"preset", "h264"}})["id"];
  // Seen running before and after, the first job ran all the while the
  // second was read. The slot is no queue across projects: the second may
  // have taken it first and be done already, but never running then.
  int held = 0;
  json was, other, after, beside;
  for (int i = 0; i < 3000; ++i) {
    was = jobOf(r, first, a);
    other = jobOf(r, second, b);
    after = jobOf(r, first, a);
    if (ended(after)) break;
    if (was["status"] == "running" && after["status"] == "running") {
      ++held;
      if (other["status"] == "running" && beside.is_null()) beside = other;
    }
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(held, 0) << "the first render was never seen running: " << after;
  EXPECT_TRUE(beside.is_null()) << "the second ran beside the first: " << beside;
  EXPECT_EQ(after["status"], "done") << after;
  EXPECT_EQ(jobUntil(r, second, b, ended)["status"], "done");
}

TEST(RenderTargets, OfTwentyAsksAtOnceForOneNewPathOneIsQueued) {
  Started s;
  Running r(s);
  const Cut c = cutOf(r, "Twenty");
  TempDir out{"render-out"};
  const std::string path = out / "cut.mp4";
  const std::string ask =
      json{{"timeline", c.tl}, {"preset", "h264"}, {"to", 5}, {"path", path}}.dump();
  std::vector<Answer> got(20);
  {
    std::vector<std::jthread> askers;
    for (auto& g : got) askers.emplace_back([&] { g = r.Do("POST", "/api/jobs" + c.in, ask); });
  }
  std::string id;
  for (const Answer& a : got) {
    if (a.status == 200) {
      EXPECT_TRUE(id.empty()) << "a second job: " << a.body;
      id = a.Json()["id"];
      continue;
    }
    EXPECT_EQ(a.status, 409) << a.body;
    EXPECT_EQ(a.Json()["error"], "a render already writes to " + path +
                                     ": pick another name, or say overwrite to replace it");
  }
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(r.Do("GET", "/api/jobs" + c.in).Json()["jobs"].size(), 1u);
  EXPECT_EQ(jobUntil(r, c, id, ended)["status"], "done");
  EXPECT_EQ(names(out.path), std::vector<std::string>{"cut.mp4"});
}

}  // namespace
