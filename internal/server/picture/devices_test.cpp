#include "internal/server/picture/devices.h"

#include <gtest/gtest.h>

#include "internal/gpu/fake_gpu_test.h"

namespace tulvo::picture {
namespace {

using nlohmann::json;

// The engine setting and the helper are told apart: a project drawn on the
// CPU still reports the live helper.
TEST(Devices, ReportsTheLiveHelperWhateverTheSetting) {
  gpu::FakeGPU fake;
  auto live = gpu::start(fake.program);
  ASSERT_TRUE(live) << live.error().message();
  json got = devicesOf("cpu", live->get(), "");
  EXPECT_EQ(got["engine"], "cpu");
  EXPECT_EQ(got["gpu"],
            json({{"name", "NVIDIA Fake 9000"}, {"api", "Vulkan"}, {"kind", "DiscreteGpu"}}));
  EXPECT_FALSE(got.contains("why_no_gpu"));
  EXPECT_EQ(got["decoders"], "cuda: h264, hevc, av1, vp9");

  got = devicesOf("gpu", nullptr, "");
  EXPECT_TRUE(got["gpu"].is_null());
  EXPECT_EQ(got["why_no_gpu"], "");
}

TEST(Devices, DecodersByAdapterAndRenderNode) {
  gpu::FakeGPU fake;
  fake.Say("hello", R"({"ok":true,"protocol":4,"adapter":"AMD Radeon","backend":"Vulkan"})");
  auto amd = gpu::start(fake.program);
  ASSERT_TRUE(amd) << amd.error().message();
  struct Case {
    const gpu::Engine* live;
    bool renderNode;
    const char* want;
  };
  for (const Case& c :
       {Case{amd->get(), true, "vaapi: h264, hevc, av1, vp9"}, Case{amd->get(), false, ""},
        Case{nullptr, true, "vaapi: h264, hevc, av1, vp9"}, Case{nullptr, false, ""}})
    EXPECT_EQ(hardwareDecoders(c.live, c.renderNode), c.want);
}

}  // namespace
}  // namespace tulvo::picture
