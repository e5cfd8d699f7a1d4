// A title clip's frame as the page asks for it, against the golden picture
// of the same title.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/server/projects/frames_fixture_test.h"
#include "internal/text/title_golden_test.h"

namespace tulvo::projects {
namespace {

namespace golden = text::testing;

struct TitleFrames : testing::FramesFixture {};

TEST_F(TitleFrames, ATitleClipsFrameMatchesItsGoldenWithinJPEGTolerance) {
  for (const golden::GoldenTitle& g : golden::GoldenTitles()) {
    SCOPED_TRACE(g.name);
    auto made = e->NewTimelineAs(g.name, "", golden::goldenW, golden::goldenH, 25);
    ASSERT_TRUE(made) << made.error().message();
    const std::string tl = (*made)->id;
    // The clip starts at 1000 so the frame asked lies that far in.
    const nlohmann::json op = {{"op", "title"}, {"at", 1000 - g.frame}, {"len", g.frames},
                               {"text", g.title.text}, {"style", g.fields}};
    engine::Request r;
    r.ops.emplace_back();
    ASSERT_TRUE(jsonform::fromJSON(op.dump(), r.ops.back()));
    auto landed = e->Apply(tl, r);
    ASSERT_TRUE(landed && landed->status == engine::Outcome::ok)
        << (landed ? landed->error : landed.error().message());
    const engine::Clip& clip = e->Get(tl)->timeline->clips.back();
    ASSERT_TRUE(clip.title);
    EXPECT_EQ(*clip.title, g.title) << "the engine keeps the title as written";

    auto got = get("/api/frame?tl=" + tl + "&at=1000&w=" + std::to_string(golden::goldenW));
    ASSERT_EQ(got.result_int(), 200) << got.body();
    const testing::Decoded pic = testing::decodeJPEG(got.body());
    ASSERT_EQ(pic.w, golden::goldenW);
    ASSERT_EQ(pic.h, golden::goldenH);
    // The golden over black, as the timeline shows it, against the JPEG:
    // drawn at the record size and scaled down, its edges move, so the
    // whole differs by a small part of the ink and few pixels by much.
    const std::vector<uint8_t> want = golden::ReadPNG(golden::Slurp(golden::GoldenPath(g.name)));
    ASSERT_EQ(want.size(), pic.rgb.size() / 3 * 4);
    const size_t n = pic.rgb.size() / 3;
    double off = 0, ink = 0;
    size_t far = 0;
    for (size_t i = 0; i < n; i++) {
      int worst = 0;
      for (int c = 0; c < 3; c++) {
        const int w = (want[i * 4 + c] * want[i * 4 + 3] + 127) / 255;
        const int d = std::abs(w - int(pic.rgb[i * 3 + c]));
        off += d;
        ink += w;
        worst = std::max(worst, d);
      }
      far += worst > 32;
    }
    EXPECT_LE(off, 0.35 * ink) << "the difference against the golden's ink";
    EXPECT_LE(double(far) / double(n), 0.015) << "share of pixels off by more than 32/255";
  }
}

}  // namespace
}  // namespace tulvo::projects
