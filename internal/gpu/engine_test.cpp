/*
 * Drives start, firstUse, Supervisor and Get against child processes, mostly a scripted fake
 * helper that reads how to behave from files in its own folder. Environment variables choose the
 * program, so each test takes back what it sets and the tests can't share a process at the same
 * time. Shared files are counted to show that an ended helper leaves none, so an engine outliving
 * its test would spoil the next counts. The fake is declared before the engines that run it and so
 * outlasts them.
 */
#include "internal/gpu/engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/gpu/fake_gpu_test.h"
#include "internal/logtail/tail.h"

namespace tulvo::gpu {
namespace {

// This process's shared files of the GPU helper.
int sharedFiles() {
  // The process id keeps the helpers of other test processes out of the count.
  const std::string prefix = "tulvo-gpu-" + std::to_string(::getpid()) + "-";
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(plughost::sharedFolder()))
    if (entry.path().filename().string().starts_with(prefix)) ++n;
  return n;
}

// Sets a variable for the life of the value, or unsets it with a null value.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Unsets the variable instead of putting back what it held before, so a test that needs the
  // earlier value must set it again itself.
  ~Env() { ::unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive this value; the callers here pass literals.
  const char* name_;
};

TEST(Start, KeepsTheDeviceDescription) {
  FakeGPU fake;
  auto e = start(fake.program);
  ASSERT_TRUE(e) << e.error().message();
  EXPECT_EQ((*e)->Info.Protocol, 4);
  EXPECT_EQ((*e)->Info.Adapter, "NVIDIA Fake 9000");
  EXPECT_EQ((*e)->Info.Backend, "Vulkan");
  EXPECT_EQ((*e)->Info.DeviceType, "DiscreteGpu");
  // This is 2^31, one more than a signed 32-bit number holds.
  EXPECT_EQ((*e)->Info.MaxBuffer, 2147483648);
  EXPECT_FALSE((*e)->isDead());
  EXPECT_EQ(sharedFiles(), 1);
  (*e)->Close();
  EXPECT_EQ(sharedFiles(), 0);
}

// A helper that won't start is stopped and leaves no shared file.
TEST(Start, RefusedHelloStopsTheHelper) {
  struct Case {
    std::string hello, want;
  };
  // An answer without a protocol is reported as 0, the default of Info.Protocol, and so counts as
  // older. The text "exit" is never sent: it tells the fake to end without an answer.
  const std::vector<Case> cases = {
      {R"({"ok": true, "protocol": 3})",
       "tulvo-gpu at {program} is older than this service (protocol 3, not 4)"},
      {R"({"ok": true})", "tulvo-gpu at {program} is older than this service (protocol 0, not 4)"},
      {R"({"ok": false, "error": "no adapter"})", "tulvo-gpu would not start: no adapter"},
      {R"({"ok": true, "protocol": 4, "adapter": 7})",
       "tulvo-gpu would not start: the GPU helper's \"adapter\" is not a text"},
      {"garbage", "tulvo-gpu would not start: the GPU helper's answer is not JSON: garbage"},
      {"exit", "tulvo-gpu would not start: {program} closed its output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hello);
    FakeGPU fake;
    fake.Say("hello", c.hello);
    auto e = start(fake.program);
    ASSERT_FALSE(e);
    std::string want = c.want;
    // The fake's path is known only at run time; the placeholder is 9 characters long and stands
    // at most once in a wanted message.
    if (auto at = want.find("{program}"); at != std::string::npos)
      want.replace(at, 9, fake.program);
    EXPECT_EQ(e.error().message(), want);
    EXPECT_EQ(sharedFiles(), 0);
  }
}

TEST(Start, MissingProgramFailsAndDeletesTheSharedFile) {
  testdir::TempDir dir("gpu");
  auto e = start(dir / "tulvo-gpu");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message(), "start " + (dir / "tulvo-gpu") + ": No such file or directory");
  EXPECT_EQ(sharedFiles(), 0);
}

// Only the exact text "0" keeps the frames on the CPU.
TEST(FirstUse, DecidesFromTheVariableAndTheProgram) {
  FakeGPU fake;
  struct Case {
    const char* gpu;
    bool live;
  };
  for (const Case c : {Case{"0", false}, Case{"00", true}, Case{"false", true}, Case{"", true},
                       Case{nullptr, true}}) {
    SCOPED_TRACE(c.gpu ? c.gpu : "unset");
    Env gpu("TULVO_GPU", c.gpu);
    FirstUse use = firstUse();
    EXPECT_EQ(use.engine != nullptr, c.live);
    EXPECT_EQ(use.why, c.live ? "" : "TULVO_GPU=0 keeps frames on the CPU");
  }
}

TEST(FirstUse, NoProgramAndAFailedStartSayWhy) {
  {
    // PATH is copied because setenv may invalidate what getenv returned, and it is put back by
    // hand because Env would leave it unset.
    const std::string saved = ::getenv("PATH");
    Env bin("TULVO_GPU_BIN", nullptr);
    ::setenv("PATH", "", 1);
    EXPECT_EQ(firstUse().why, "the GPU helper (tulvo-gpu) isn't installed beside the service");
    ::setenv("PATH", saved.c_str(), 1);
  }
  {
    Env bin("TULVO_GPU_BIN", "tulvo-gpu");
    EXPECT_EQ(firstUse().why,
              "TULVO_GPU_BIN names the program tulvo-gpu by a relative path (tulvo-gpu); give its "
              "absolute path");
  }
  // Made only after the blocks above: their Env values unset TULVO_GPU_BIN as they end and would
  // take the fake's path with them.
  FakeGPU fake;
  fake.Say("hello", R"({"ok": true, "protocol": 3})");
  FirstUse use = firstUse();
  EXPECT_EQ(use.engine, nullptr);
  EXPECT_EQ(use.why,
            "tulvo-gpu at " + fake.program + " is older than this service (protocol 3, not 4)");
}

// Asks e for a 2 × 2 frame: its error, or the canvas's first floats.
std::string frameOf(Engine* e) {
  // 2 × 2 pixels of 3 floats. The fake writes i / 8 into float i, so a drawn frame gives "0
  // 0.125".
  std::vector<float> canvas(12);
  errs::Status drawn = e->frame(2, 2, {}, canvas, std::nullopt, "", {}, false);
  if (!drawn) return drawn.error().message();
  return fmt::format("{} {}", canvas[0], canvas[1]);
}

TEST(Supervisor, StartsAHelperAgainAfterItDied) {
  FakeGPU fake;
  fake.Say("frame", "crash");
  Supervisor sup;
  Engine* first = sup.Get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(frameOf(first), fake.program + " closed its output");
  EXPECT_TRUE(first->isDead());
  EXPECT_EQ(sharedFiles(), 0) << "the dead helper's shared file is kept";
  // The fake looks for this file at each frame request, so the helper started next draws instead
  // of crashing.
  fake.Unsay("frame");
  {
    // A restart that fails leaves the frames on the CPU and says why.
    testdir::TempDir empty("gpu");
    Env bin("TULVO_GPU_BIN", (empty / "tulvo-gpu").c_str());
    EXPECT_EQ(sup.Get(), nullptr);
    EXPECT_EQ(sup.Why(), "start " + (empty / "tulvo-gpu") + ": No such file or directory");
  }
  ::setenv("TULVO_GPU_BIN", fake.program.c_str(), 1);
  // A failed restart is not final: the next Get tries again, now with a program that exists.
  Engine* second = sup.Get();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(sup.Why(), "");
  EXPECT_EQ(frameOf(second), "0 0.125");
  EXPECT_EQ(sup.Get(), second);
  // The failed restart ran no program, so only the first helper and its successor noted a start.
  EXPECT_EQ(fake.Starts(), 2);
  // One who still holds the dead engine finds it stopped.
  EXPECT_EQ(frameOf(first), "the GPU helper stopped");
  EXPECT_EQ(sharedFiles(), 1);
}

TEST(Supervisor, RestartsWithinTheLimitThenStaysOnTheCPU) {
  FakeGPU fake;
  fake.Say("frame", "crash");
  std::chrono::steady_clock::time_point now{};
  // 600 s / 3 + 1 s = 201 s. At each restart the third one before it lies 603 s back, outside the
  // window, so at most two earlier ones count.
  const auto apart = std::chrono::seconds(RestartWindow) / MaxRestarts + std::chrono::seconds(1);
  {
    // Deaths further apart than the limit's rate are always restarted.
    Supervisor sup([&] { return now; });
    Engine* e = sup.Get();
    for (int i = 0; i < 2 * MaxRestarts; ++i) {
      ASSERT_NE(e, nullptr) << i;
      frameOf(e);
      now += apart;
      e = sup.Get();
    }
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(fake.Starts(), 1 + 2 * MaxRestarts);
  }
  // A new Supervisor has no restarts on its record, and the clock now stands still, so all its
  // deaths fall within one window.
  Supervisor sup([&] { return now; });
  Engine* e = sup.Get();
  int restarts = 0;
  // Counts deaths: the first three each bring a new helper, the fourth brings null and ends the
  // loop at 4. The bound keeps the loop finite even if no limit took hold.
  for (; e && restarts <= MaxRestarts; ++restarts) {
    frameOf(e);
    e = sup.Get();
  }
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(restarts, MaxRestarts + 1) << "deaths seen";
  const std::string why =
      "the GPU helper stopped again after 3 restarts within 10 minutes; frames are drawn on the "
      "CPU for the rest of the run";
  EXPECT_EQ(sup.Why(), why);
  // For the rest of the run, however long.
  now += 2 * RestartWindow;
  EXPECT_EQ(sup.Get(), nullptr);
  // 7 starts under the first Supervisor, then 1 and its 3 restarts, makes 11; the Get after 20
  // more minutes added none.
  EXPECT_EQ(fake.Starts(), 1 + 2 * MaxRestarts + 1 + MaxRestarts);
  const std::string log = logtail::Service().Last(100, 1 << 16);
  EXPECT_NE(log.find(why), std::string::npos) << log;
  EXPECT_EQ(log.find(why), log.rfind(why)) << "said more than once:\n" << log;
}

// The only test of this program that calls Get: the first call decides
// for the whole process.
TEST(Get, DecidesOnce) {
  FakeGPU fake;
  {
    Env gpu("TULVO_GPU", "0");
    EXPECT_EQ(Get(), nullptr);
  }
  // TULVO_GPU is unset again by now, so deciding anew would start the fake; null shows that the
  // first decision held.
  EXPECT_EQ(Get(), nullptr);
  EXPECT_EQ(Why(), "TULVO_GPU=0 keeps frames on the CPU");
  EXPECT_EQ(sharedFiles(), 0);
}

}  // namespace
}  // namespace tulvo::gpu
