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
  // An NVIDIA adapter is not what the clip decoders decode on.
  EXPECT_EQ(got["decoders"].get<std::string>().find("cuda"), std::string::npos);

  got = devicesOf("gpu", nullptr, "");
  EXPECT_TRUE(got["gpu"].is_null());
  EXPECT_EQ(got["why_no_gpu"], "");
}

TEST(Devices, DecodersAreTheRenderNodesWhenTheDecodersUseIt) {
  EXPECT_EQ(hardwareDecoders("/dev/dri/renderD128"), "vaapi: h264, hevc, av1, vp9");
  EXPECT_EQ(hardwareDecoders(""), "");
}

}  // namespace
}  // namespace tulvo::picture
