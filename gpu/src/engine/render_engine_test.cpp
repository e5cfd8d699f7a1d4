/*
 * Checks the choice of adapter, the rounding and reuse of buffer slots, the recording of uploads
 * and kernel runs, and the exit on a fatal device error. The GPU tests take an engine from
 * testEngine(), then fill or take slots, record, submit and read the result back. Slot contents
 * and sizes belong to the engine, so a test sets up whatever it reads. The refusal test changes an
 * environment variable of the whole process and leaves it at "1".
 */
#include "gpu/src/engine/render_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "gpu/src/engine/adapter_choice.h"
#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/engine_test.h"
#include "gpu/src/engine/vk_check.h"

namespace tulvo::gpu {
namespace {

using testing::readBack;
using testing::testEngine;

TEST(SoftwareMode, OnlyTheExactTextOne) {
  EXPECT_TRUE(SoftwareMode("1"));
  // "01" and "1 " would pass a numeric parse, so the whole text has to match.
  for (const char* v : {"true", "01", "1 ", "", "0"})
    EXPECT_FALSE(SoftwareMode(v)) << '"' << v << '"';
  // getenv gives null for a variable that is not set.
  EXPECT_FALSE(SoftwareMode(nullptr));
}

TEST(ChooseAdapter, PrefersHardwareAndTakesSoftwareOnlyWhenAsked) {
  // The discrete adapter stands last, so merely taking the first hardware adapter would yield
  // "other" and fail.
  const std::vector<AdapterSeen> all = {{"cpu", VK_PHYSICAL_DEVICE_TYPE_CPU},
                                        {"other", VK_PHYSICAL_DEVICE_TYPE_OTHER},
                                        {"virtual", VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU},
                                        {"integrated", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU},
                                        {"discrete", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}};
  struct Case {
    std::size_t first;  // the list from this adapter on
    bool software;
    std::string want;
  };
  // An empty `want` stands for a refusal. Starting at 1 leaves out the CPU adapter, so asking for
  // software fails although four other adapters remain.
  for (const Case& c : {Case{0, false, "discrete"}, Case{0, true, "cpu"}, Case{1, true, ""}}) {
    std::span<const AdapterSeen> list = std::span(all).subspan(c.first);
    auto got = ChooseAdapter(list, c.software);
    if (c.want.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), "no GPU the editor can use: no software adapter");
    } else {
      ASSERT_TRUE(got) << got.error().message();
      // The result is an index into the list that was passed, here the subspan and not `all`.
      EXPECT_EQ(list[*got].name, c.want);
    }
  }
  // Without the discrete adapter the integrated one must win over the virtual and the other, again
  // from the last place.
  std::vector<AdapterSeen> noDiscrete(all.begin(), all.begin() + 4);
  EXPECT_EQ(noDiscrete[*ChooseAdapter(noDiscrete, false)].name, "integrated");
  // A lone CPU adapter gets a message that names it, unlike the empty list below, which has no
  // adapter to name.
  std::vector<AdapterSeen> cpuOnly = {{"llvmpipe", VK_PHYSICAL_DEVICE_TYPE_CPU}};
  auto refused = ChooseAdapter(cpuOnly, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "llvmpipe draws in software, which the CPU compositor does faster");
  EXPECT_EQ(ChooseAdapter({}, false).error().message(),
            "no GPU the editor can use: no Vulkan adapter");
}

// This machine's only adapter draws in software.
TEST(RenderEngine, RefusesTheSoftwareAdapterUnlessAskedExactly) {
  // The refusals below depend on there being no hardware adapter. The assertion stops the test
  // before the environment is touched.
  ASSERT_EQ(testEngine().info().device_type, "Cpu");
  for (const char* v : {"true", "01", "1 "}) {
    setenv("TULVO_GPU_SOFTWARE", v, 1);
    auto made = RenderEngine::make();
    ASSERT_FALSE(made) << v;
    EXPECT_EQ(
        made.error().message(),
        testEngine().info().adapter + " draws in software, which the CPU compositor does faster");
  }
  // An unset variable must refuse the software adapter just as a wrong text does.
  unsetenv("TULVO_GPU_SOFTWARE");
  EXPECT_FALSE(RenderEngine::make());
  // Later calls of make in this process need the software adapter allowed again.
  setenv("TULVO_GPU_SOFTWARE", "1", 1);
}

TEST(RenderEngine, DescribesTheAdapter) {
  const Description& d = testEngine().info();
  EXPECT_FALSE(d.adapter.empty());
  EXPECT_EQ(d.backend, "Vulkan");
  EXPECT_EQ(d.device_type, "Cpu");
  // The limit as the adapter itself reports it, not a default.
  VkInstanceCreateInfo info{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  VkInstance instance;
  ASSERT_EQ(vkCreateInstance(&info, nullptr, &instance), VK_SUCCESS);
  std::uint32_t count = 0;
  // With a null array the call only reports the count; the second call fills the array sized from
  // it.
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  // Stays empty when no device has the engine's adapter name, so the test then fails instead of
  // comparing with a made-up limit.
  std::optional<std::uint32_t> limit;
  for (VkPhysicalDevice physical : devices) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(physical, &props);
    if (d.adapter == props.deviceName) limit = props.limits.maxStorageBufferRange;
  }
  vkDestroyInstance(instance, nullptr);
  ASSERT_TRUE(limit);
  // LimitBuffer overwrites this same field, so the check holds only on an engine whose bound has
  // not been lowered.
  EXPECT_EQ(d.max_buffer, *limit);
}

TEST(SlotSize, AtLeast256InSteps) {
  // 257 gives 512 and 600 gives 768, three steps of 256; doubling would give 1024 for the last.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 256}, {1, 256}, {16, 256}, {17, 256}, {256, 256}, {257, 512}, {600, 768}};
  for (auto [asked, want] : cases) EXPECT_EQ(SlotSize(asked), want) << asked;
}

TEST(BufferSlot, GrowsOnlyWhenAskedForMoreAndKeepsItsBytesOtherwise) {
  RenderEngine& engine = testEngine();
  // The exact sizes below require that nothing has grown this engine's tmp slot past 512 bytes
  // before; box_blur also works through it.
  const GpuBuffer& first = engine.Take(Slot::tmp, 512);
  // The handle is copied out because `first` refers to the slot's own buffer, which the later
  // growth replaces.
  VkBuffer before = first.buffer;
  std::vector<std::uint32_t> words(128);
  for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = i * 7 + 1;
  Recording rec = engine.Record();
  rec.Upload(first, 0, testing::bytesOf(words));
  engine.Submit(rec);
  // 300 bytes fit in the 512 held, so buffer, size and contents must all stay as they were.
  const GpuBuffer& kept = engine.Take(Slot::tmp, 300);
  EXPECT_EQ(kept.buffer, before);
  EXPECT_EQ(kept.size, 512u);
  EXPECT_EQ(readBack<std::uint32_t>(engine, kept, 128), words);

  // 600 exceeds 512 and rounds up to 768, which takes a new buffer.
  const GpuBuffer& grown = engine.Take(Slot::tmp, 600);
  EXPECT_NE(grown.buffer, before);
  EXPECT_EQ(engine.SlotState(Slot::tmp).size(), 768u);
  EXPECT_EQ(engine.SlotState(Slot::tmp).label(), "tmp");
}

// Runs recorded one after another into one command buffer each see their own block.
TEST(Recording, EachRunHasItsOwnParameterBlock) {
  RenderEngine& engine = testEngine();
  const GpuBuffer& plane = testing::filled(engine, Slot::mplane, std::vector<float>(4, 0.0f));
  // Sixteen floats are four RGBA pixels, one for each float of the plane.
  const GpuBuffer& lay = testing::filled(engine, Slot::layer, std::vector<float>(16, 1.0f));
  Recording rec = engine.Record();
  // Two make runs: the second's alpha must win, which fails if both read one block.
  rec.Run(Kernel::matte, {lay, plane, Bind::block(Matte{.w = 4, .h = 1, .alpha = 0.25f})}, 1, 1);
  rec.Run(Kernel::matte, {lay, plane, Bind::block(Matte{.w = 2, .h = 1, .alpha = 0.5f})}, 1, 1);
  engine.Submit(rec);
  // The first run writes 0.25 to four pixels and the second 0.5 to the first two only. Had both
  // read the second block, the last two would still be 0; had both read the first, all four would
  // be 0.25.
  EXPECT_EQ(readBack<float>(engine, plane, 4), (std::vector<float>{0.5f, 0.5f, 0.25f, 0.25f}));
}

// Uploads past the arena's first chunk spill into another within the request;
// the next request gets one chunk that holds them all.
TEST(Recording, UploadsOutgrowingTheArena) {
  RenderEngine& engine = testEngine();
  const std::size_t n = 200 * 1024;  // 800 KB of words each: two do not fit 1 MB
  std::vector<std::uint32_t> first(n), second(n);
  for (std::size_t i = 0; i < n; ++i) {
    first[i] = static_cast<std::uint32_t>(i);
    // 3i + 1 differs from i at every index, so an upload landing in the wrong buffer shows.
    second[i] = static_cast<std::uint32_t>(3 * i + 1);
  }
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE(request);
    const GpuBuffer& a = engine.Take(Slot::glo, n * 4);
    const GpuBuffer& b = engine.Take(Slot::aux, n * 4);
    const GpuBuffer& plane = engine.Take(Slot::mplane, 16);
    const GpuBuffer& lay = testing::filled(engine, Slot::layer, std::vector<float>(4, 0.5f));
    Recording rec = engine.Record();
    rec.Upload(a, 0, testing::bytesOf(first));
    rec.Upload(b, 0, testing::bytesOf(second));
    // Recorded after both uploads, this run shows that a parameter block still reaches its kernel
    // once the arena has spilled: 0.5 in the layer times alpha 0.5 gives 0.25.
    rec.Run(Kernel::matte, {lay, plane, Bind::block(Matte{.w = 1, .h = 1, .alpha = 0.5f})}, 1, 1);
    engine.Submit(rec);
    EXPECT_EQ(readBack<std::uint32_t>(engine, a, n), first);
    EXPECT_EQ(readBack<std::uint32_t>(engine, b, n), second);
    EXPECT_EQ(readBack<float>(engine, plane, 1), std::vector<float>{0.25f});
  }
}

// A lost device or failed wait ends the helper without a reply, with a status
// the backend tells apart from a failed start (2).
TEST(Fatal, EndsWithStatus3) {
  // The call runs in a child process, so its exit doesn't end the test program; the text is
  // matched against the child's stderr.
  EXPECT_EXIT(Fatal("waiting for the GPU", VK_ERROR_DEVICE_LOST), ::testing::ExitedWithCode(3),
              "gpu: waiting for the GPU: VK_ERROR_DEVICE_LOST");
}

}  // namespace
}  // namespace tulvo::gpu
