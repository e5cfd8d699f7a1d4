/*
 * Feeds ReadProbe literal JSON texts, so no ffprobe is run: one full answer with a film, a sound
 * and a cover stream, then texts it must refuse, and an empty object it must accept.
 */
#include "internal/project/probe.h"

#include <gtest/gtest.h>

namespace tulvo::project {
namespace {

TEST(ReadProbe, TakesTheKeysAnImportReads) {
  // Sizes and channels are JSON numbers while rates, frame counts and durations are quoted, which
  // is the form the decoder's field types demand.
  auto p = ReadProbe(R"({
    "streams": [
      {"index": 0, "codec_type": "video", "codec_name": "h264", "profile": "High",
       "width": 1920, "height": 1080, "pix_fmt": "yuv420p", "avg_frame_rate": "30000/1001",
       "r_frame_rate": "30000/1001", "nb_frames": "300", "duration": "10.01",
       "color_space": "bt709", "color_transfer": "arib-std-b67",
       "tags": {"rotate": "90", "handler_name": "VideoHandler"},
       "side_data_list": [{"side_data_type": "Display Matrix", "rotation": -90}, {"side_data_type": "x"}],
       "disposition": {"default": 1, "attached_pic": 0}},
      {"index": 1, "codec_type": "audio", "codec_name": "aac", "channels": 2, "duration": "10.0"},
      {"index": 2, "codec_type": "video", "codec_name": "mjpeg", "disposition": {"attached_pic": 1}}
    ],
    "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": "10.010000",
               "tags": {"make": "Apple", "creation_time": "2024-03-05T14:07:09.000000Z"}}
  })");
  // Must stop the test here on failure, since the lines below read through p.
  ASSERT_TRUE(p.ok()) << p.error().message();
  ASSERT_EQ(p->Streams.size(), 3u);
  const ProbeStream& v = p->Streams[0];
  EXPECT_EQ(v.Type, "video");
  EXPECT_EQ(v.Codec, "h264");
  EXPECT_EQ(v.Profile, "High");
  EXPECT_EQ(v.Width, 1920);
  EXPECT_EQ(v.Height, 1080);
  EXPECT_EQ(v.Rate, "30000/1001");
  EXPECT_EQ(v.Frames, "300");
  EXPECT_EQ(v.Transfer, "arib-std-b67");
  EXPECT_EQ(v.Tags.at("rotate"), "90");
  // The second entry has no rotation and still takes its place as 0.
  EXPECT_EQ(v.Side, (std::vector<double>{-90, 0}));
  EXPECT_EQ(p->Streams[1].Channels, 2);
  EXPECT_EQ(p->Streams[2].Pic, 1);
  EXPECT_EQ(p->Format.Duration, "10.010000");
  EXPECT_EQ(p->Format.Tags.at("make"), "Apple");
}

TEST(ReadProbe, RefusesWhatIsNoProbeAnswer) {
  // Each text fails at another point: no JSON at all, a top level that is no object, streams that
  // are no array, and a width that is text.
  for (const char* text :
       {"", "[1]", R"({"streams": {"a": 1}})", R"({"streams": [{"width": "wide"}]})"})
    EXPECT_FALSE(ReadProbe(text).ok()) << text;
  auto empty = ReadProbe("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->Streams.empty());
}

}  // namespace
}  // namespace tulvo::project
