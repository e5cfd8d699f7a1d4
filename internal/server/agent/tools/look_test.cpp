// The look tool called directly on a real project whose sources "red" and
// "green" are FFmpeg's pure colours and "mute" has no picture.
#include "internal/server/agent/tools/look.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/agent/tools/tools_fixture_test.h"
#include "internal/server/projects/source_frames.h"

namespace tulvo::tools {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::json;
using ::testing::StartsWith;

// Holds the shared project: two ten-second picture sources, and "mute" with sound alone. Many
// expected numbers below rest on their 250 frames at 25 a second, such as the sheet picks and the
// clamp to frame 249.
struct LookTool : testing::ToolsFixture {
  void SetUp() override {
    ToolsFixture::SetUp();
    // The host gets the real frame maker, so the colours tested below come out of the files made
    // here.
    h.Near.FrameJPEG = projects::FrameJPEG;
    addRun("r1");
    fs::create_directories(fs::path(e->Dir()) / "Media");
    std::vector<engine::Source> sources;
    // Green is given as a number because FFmpeg's colour named "green" is the darker 0x008000,
    // whose green of 128 would miss the test above 200 in the compare test.
    for (auto [id, colour] : {std::pair{"red", "red"}, {"green", "0x00ff00"}}) {
      const std::string file = (fs::path(e->Dir()) / "Media" / (std::string(id) + ".mkv")).string();
      // Ten seconds at 25 frames a second make the 250 frames declared for the source below, so
      // the two must change together. FFV1 is lossless and leaves the flat colour as it was drawn.
      osproc::Ran ran = osproc::CombinedOutput(
          {}, osproc::ProbeTime, "ffmpeg",
          {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
           std::string("color=") + colour + ":s=64x36:r=25:d=10", "-c:v", "ffv1", file});
      // A fatal failure inside SetUp keeps the test body from running, so a machine without a
      // working ffmpeg reports its output here and not as odd pictures later.
      ASSERT_TRUE(ran.status) << ran.output;
      engine::Source src;
      src.id = src.name = id;
      src.frames = 250;
      src.fps = 25;
      src.w = 64;
      src.h = 36;
      src.media = {{.key = "plate", .kind = "video", .url = file}};
      sources.push_back(src);
    }
    // No media and no picture size are set, which is what the "has no picture" answers rest on.
    // The sound file is only named; nothing here writes it.
    engine::Source mute;
    mute.id = mute.name = "mute";
    mute.frames = 250;
    mute.fps = 25;
    mute.audio = "Media/mute.wav";
    sources.push_back(mute);
    e->AddSources(engine::Bin{.id = "media", .name = "Media"}, std::move(sources));
  }
  // The artist's clip of src over at..at+len on the track.
  void put(const std::string& timeline, const std::string& src, int64_t at, int64_t len,
           const std::string& track = "V1") {
    engine::Op o;
    o.op = "overwrite";
    o.src = src;
    o.at = at;
    o.len = len;
    o.v = track;
    o.a = "-";
    auto r = e->Apply(timeline, engine::Request{.by = "you", .ops = {o}});
    // The request can come back without an error and still not be applied, so the status is
    // checked too. ASSERT leaves only this helper: the calling test goes on after a failure.
    ASSERT_TRUE(r && r->status == engine::Outcome::ok);
  }
  // Gives a plain text result as it is and dumps a structured one as JSON, so a test can compare
  // either as a string.
  std::string text(const json& args, const std::string& run = "") {
    json got = ok("look", args, run);
    return got.is_string() ? got.get<std::string>() : got.dump();
  }
  // Decodes the i-th picture of a look. A failed call or too few pictures is reported with the
  // arguments and yields an empty picture, so the caller never reads past the list.
  readback::Picture picture(const json& args, size_t i = 0) {
    auto out = call("look", args);
    if (!out || out->Images.size() <= i) {
      ADD_FAILURE() << args.dump() << ": " << (out ? "no picture" : out.error().message());
      return {};
    }
    auto pic = readback::DecodeJPEG(out->Images[i]);
    return pic ? *pic : readback::Picture{};
  }
  // An unknown run, or one with no steps yet, gives an empty step, so a comparison fails instead
  // of reading the back of an empty list.
  runs::Step lastStep(const std::string& run) {
    auto r = runs::AgentsOf(s).Get(run);
    return r && !r->steps.empty() ? r->steps.back() : runs::Step{};
  }
  fs::path seen(const std::string& run) const { return fs::path(e->Dir()) / "cache/agent" / run; }
};

// The mode is matched by exact case: "Frame" gets the same list of modes as a call that names
// none.
TEST_F(LookTool, AnUnknownWhatAnswersSo) {
  const std::string modes =
      "look shows what=frame, strip, sheet, compare, sound, loudness, scopes, watch or review";
  EXPECT_EQ(failure("look", json::object()), modes);
  EXPECT_EQ(failure("look", {{"what", "Frame"}}), modes);
  EXPECT_EQ(failure("look", {{"what", "frame"}, {"timeline", "nope"}}), "no timeline \"nope\"");
}

TEST_F(LookTool, AFrameOfTheCutNamesItsLayersLowestFirst) {
  EXPECT_EQ(text({{"what", "frame"}}),
            "record 01:00:00:00 (frame 0), 1920×1080: black, nothing on the picture tracks");
  put(tl, "red", 0, 100);
  // Green starts at 40, so at frame 50 of the cut it shows its own frame 50 - 40 = 10, while red,
  // which starts at 0, shows its frame 50. At 25 frames a second that moment is two seconds after
  // the start at one hour.
  put(tl, "green", 40, 20, "V2");
  // The cut is 100 frames long, so 99 is its last frame and 100 the first one refused. The empty
  // timeline above still answered for frame 0.
  EXPECT_EQ(failure("look", {{"what", "frame"}, {"at", 100}}),
            "frame 100 is outside the timeline (0–99)");
  EXPECT_EQ(failure("look", {{"what", "frame"}, {"at", -1}}),
            "frame -1 is outside the timeline (0–99)");
  const std::string got = text({{"what", "frame"}, {"at", 50}}, "r1");
  EXPECT_THAT(got, StartsWith("record 01:00:02:00 (frame 50), 1920×1080, lowest first: red ("));
  EXPECT_THAT(got, HasSubstr(") on V1, its frame 50; green ("));
  EXPECT_THAT(got, HasSubstr(") on V2, its frame 10"));
  runs::Step step = lastStep("r1");
  EXPECT_EQ(step.text, "Looked at the cut at 01:00:02:00");
  EXPECT_EQ(step.image, "cache/agent/r1/001.jpg");
  EXPECT_TRUE(fs::is_regular_file(seen("r1") / "001.jpg"));
  // Without a run: the frame route's link, no step and no kept picture.
  const int64_t before = steps("r1");
  (void)text({{"what", "frame"}, {"at", 50}});
  // The count is compared, not the last step's text, because this look repeats the one before it
  // and would read the same.
  EXPECT_EQ(steps("r1"), before);
  EXPECT_FALSE(fs::exists(seen("r1") / "002.jpg"));
}

TEST_F(LookTool, ThePictureWidthIsHeldBetween64AndTheWiderOf1920AndTheTimeline) {
  // One timeline lies on each side of 1920: the upper limit is 1920 for the 1280 one and 3840 for
  // the 3840 one, as the two requests for 5000 show.
  auto wide = e->NewTimelineAs("Wide", "", 3840, 2160, 25);
  auto small = e->NewTimelineAs("Small", "", 1280, 720, 25);
  ASSERT_TRUE(wide && small);
  struct Case {
    std::string timeline;
    json args;
    int width;
  } cases[] = {
      {tl, {{"what", "frame"}}, 640},
      {tl, {{"what", "frame"}, {"width", 10}}, 64},
      {(*small)->id, {{"what", "frame"}, {"width", 5000}}, 1920},
      {(*wide)->id, {{"what", "frame"}, {"width", 5000}}, 3840},
      {(*wide)->id, {{"what", "frame"}, {"full", true}}, 3840},
  };
  // Taken by reference because the timeline is written into the case's own arguments before the
  // call.
  for (Case& c : cases) {
    c.args["timeline"] = c.timeline;
    EXPECT_EQ(picture(c.args).W, c.width) << c.args.dump();
  }
}

TEST_F(LookTool, ASourcesOwnFrame) {
  auto out =
      call("look", {{"what", "frame"}, {"src", "green"}, {"frame", 30}, {"width", 200}}, "r1");
  ASSERT_TRUE(out) << out.error().message();
  // Frame 30 at 25 a second is one second and five frames. A source's time counts from zero,
  // without the hour a timeline starts at.
  EXPECT_EQ(out->Result, "green, its own frame 30 (00:00:01:05)");
  EXPECT_EQ(readback::DecodeJPEG(out->Images[0])->W, 200);
  // The step links to the frame route at a width of 320, whatever width was asked for the picture
  // itself.
  EXPECT_EQ(lastStep("r1").image, "api/frame?src=green&frame=30&w=320");
  EXPECT_EQ(failure("look", {{"what", "frame"}, {"src", "mute"}}), "mute has no picture");
  EXPECT_EQ(failure("look", {{"what", "frame"}, {"src", "nope"}}), "no source nope");
}

TEST_F(LookTool, AStripAroundAFrameDrawsCountFramesOfTheCut) {
  put(tl, "red", 0, 250);
  // Checks the fixed opening of the answer and returns just the list of frames after it.
  auto cells = [&](json args) {
    std::string got = text(args);
    const std::string head = "In order, left to right then down: ";
    EXPECT_THAT(got, StartsWith(head));
    return got.substr(head.size());
  };
  // Eight frames around 240 begin four before it, at 236, and end at 243. Frame 240 is 9 seconds
  // and 15 frames in.
  EXPECT_EQ(cells({{"what", "strip"}, {"at", 240}, {"count", 8}}),
            "236 (01:00:09:11), 237 (01:00:09:12), 238 (01:00:09:13), 239 (01:00:09:14), "
            "240 (01:00:09:15), 241 (01:00:09:16), 242 (01:00:09:17), 243 (01:00:09:18)")
      << "record time codes count from the timeline's start, an hour in";
  EXPECT_THAT(cells({{"what", "strip"}, {"at", 2}, {"count", 8}}),
              StartsWith("0 (01:00:00:00), 1 ("))
      << "frames before 0 are dropped";
  // A count of 30 is lowered to 12 without complaint. Three rows of 169 with 4 between them make
  // 515.
  EXPECT_EQ(picture({{"what", "strip"}, {"from", 0}, {"count", 30}}).H, 3 * (169 + 4) - 4)
      << "12 frames at most: three rows of four";
  json thirteen = json::array();
  for (int f = 0; f < 13; ++f) thirteen.push_back(f);
  // Frames named one by one are not trimmed like a count: the thirteenth makes the call fail.
  EXPECT_EQ(failure("look", {{"what", "strip"}, {"frames", thirteen}}),
            "at most 12 frames in a strip");
  // The last frame belongs to the range here: 100 to 103 is four frames, and the middles of its
  // two halves are 101 and 103.
  EXPECT_EQ(cells({{"what", "sheet"}, {"from", 100}, {"to", 103}, {"count", 2}}),
            "101 (01:00:04:01), 103 (01:00:04:03)");
  EXPECT_EQ(failure("look", {{"what", "sheet"}, {"frames", {300}}}),
            "no frames inside the timeline");
}

TEST_F(LookTool, ASheetOfASourceIsTheKeptOneWhenAskedPlainly) {
  // Each pick is the middle of an equal share, rounded down: 250 / 3 is 83.3, which gives 41, 125
  // and 208.
  EXPECT_EQ(text({{"what", "sheet"}, {"src", "red"}, {"count", 3}}),
            "red, its own frames in order: [41 125 208]");
  // The picks come back in rising order, and 300 is held to the last frame, 249. On a timeline the
  // same frame is dropped instead.
  EXPECT_EQ(text({{"what", "sheet"}, {"src", "red"}, {"frames", {300, 7}}}),
            "red, its own frames in order: [7 249]")
      << "frames past the end are its last";
  // The import's kept sheet, found through the source's cache folder.
  engine::Source red = *e->Src().find("red");
  red.poster = "cache/red/poster.jpg";
  e->AddSources(engine::Bin{.id = "media", .name = "Media"}, {red});
  fs::create_directories(fs::path(e->Dir()) / "cache/red");
  // A small white tile, 2 × 2 × 4 = 16 bytes, looks nothing like red, so equal bytes below prove
  // that the file was handed back and not drawn anew.
  const std::string kept =
      *readback::Tile(red, {readback::Picture{2, 2, std::vector<uint8_t>(16, 255)}}, 1200);
  std::ofstream(fs::path(e->Dir()) / "cache/red/sheet.jpg", std::ios::binary) << kept;
  auto plain = call("look", {{"what", "sheet"}, {"src", "red"}}, "r1");
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ(plain->Result,
            "red, its own frames in order: [10 31 52 72 93 114 135 156 177 197 218 239]");
  EXPECT_EQ(plain->Images[0], kept);
  EXPECT_EQ(lastStep("r1").text, "Looked through red · 12 frames");
  auto fresh = call("look", {{"what", "sheet"}, {"src", "red"}, {"width", 1000}});
  ASSERT_TRUE(fresh) << fresh.error().message();
  EXPECT_NE(fresh->Images[0], kept);
  // Four cells of 1000 / 4 = 250 and three gaps of 4 make 1012, so the sheet is a little wider
  // than asked.
  EXPECT_EQ(readback::DecodeJPEG(fresh->Images[0])->W, 1012);
}

TEST_F(LookTool, SeveralSourcesAtOnce) {
  // The number 7 is passed over without a word, while "mute" is named in the answer but adds no
  // picture. The second picture therefore belongs to the third name, red.
  auto out = call("look", {{"what", "sheet"}, {"srcs", {"green", "mute", 7, "red"}}}, "r1");
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->Result,
            "One picture a source, in this order: green, its own frames in order: [10 31 52 72 93 "
            "114 135 156 177 197 218 239]; mute has no picture (left out); red, its own frames in "
            "order: [10 31 52 72 93 114 135 156 177 197 218 239]");
  EXPECT_EQ(out->Images.size(), 2u);
  EXPECT_EQ(lastStep("r1").text, "Looked through 2 sources");
  // An unknown source fails the whole look, unlike one that merely has no picture.
  EXPECT_EQ(failure("look", {{"what", "sheet"}, {"srcs", {"red", "nope"}}}), "no source nope");
  EXPECT_EQ(failure("look", {{"what", "sheet"}, {"srcs", {"mute"}}}),
            "none of them has a picture to show: mute has no picture (left out)");
  // The limit counts the entries as given: nine times the same source is still nine.
  EXPECT_EQ(
      failure("look", {{"what", "sheet"},
                       {"srcs", {"red", "red", "red", "red", "red", "red", "red", "red", "red"}}}),
      "at most 8 sources in one look, so each sheet stays readable");
}

TEST_F(LookTool, CompareLaysTheKeptCutBesideTheProposal) {
  put(tl, "red", 0, 100);
  // The insert pushes red back by 150 frames, so the proposal is 250 long, or 10 seconds, against
  // the kept 100, or 4 seconds. Frame 120 then lies past the kept end but inside the proposed
  // green.
  json op = {
      {"op", "timeline.insert"}, {"src", "green"}, {"in", 0}, {"len", 150}, {"at", 0}, {"a", "-"},
      {"reason", "Green first"}};
  ASSERT_TRUE(call("edit", {{"ops", {op}}}, "r1")) << "a proposal for r1";
  auto out = call("look", {{"what", "compare"}, {"frames", {50, 120}}, {"width", 320}}, "r1");
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->Result,
            "Left kept, right proposed, at frames [50 120] (00:00:04:00 long against 00:00:10:00)");
  readback::Picture pic = *readback::DecodeJPEG(out->Images[0]);
  // Two cells of 320 × 180 each way with 8 between them: 2 × 320 + 8 and 2 × 180 + 8. These are
  // fatal checks because the pixel reads below index by this size.
  ASSERT_EQ(pic.W, 648);
  ASSERT_EQ(pic.H, 368);
  // Points at a pixel's four bytes, red first. The bounds below are loose since JPEG does not keep
  // exact values. Row 278 is the middle of the lower cell: 188 + 90.
  auto at = [&](int x, int y) { return &pic.P[(size_t(y) * pic.W + x) * 4]; };
  EXPECT_GT(at(160, 90)[0], 200) << "kept at 50: red";
  EXPECT_GT(at(480, 90)[1], 200) << "proposed at 50: green";
  EXPECT_LT(at(160, 278)[0], 40) << "kept at 120 is past its end: black";
  EXPECT_GT(at(480, 278)[1], 200);
  EXPECT_EQ(lastStep("r1").text, "Compared kept with proposed");
  EXPECT_EQ(failure("look", {{"what", "compare"}, {"frames", {1, 2, 3, 4, 5}}}, "r1"),
            "compare takes up to 4 frames");
  EXPECT_EQ(failure("look", {{"what", "compare"}, {"a", "nope"}}, "r1"), "no variant nope");
}

TEST_F(LookTool, ScopesAnswerTheNumbersAndFourPictures) {
  put(tl, "red", 0, 100);
  auto out = call("look", {{"what", "scopes"}, {"at", 10}});
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->Images.size(), 4u);
  // A PNG file starts with one byte outside ASCII and then these three letters, hence the offset
  // of 1.
  for (const std::string& png : out->Images) EXPECT_EQ(png.substr(1, 3), "PNG");
  const json& numbers = out->Result["numbers"];
  EXPECT_EQ(out->Result["pictures"],
            "waveform, parade, vectorscope, histogram, from the originals");
  EXPECT_EQ(numbers["at"], 10);
  // The histogram comes as a picture, so the numbers must not carry it a second time.
  EXPECT_FALSE(numbers.contains("histogram"));
  EXPECT_FALSE(numbers.contains("pictures"));
  EXPECT_GT(numbers["r"]["mean"].get<double>(), 0.9);
}

TEST_F(LookTool, SeenPicturesTakeTheNextNumberEvenAtTheSameMoment) {
  EXPECT_EQ(keepSeen(s, "r1", "one"), "cache/agent/r1/001.jpg");
  EXPECT_EQ(keepSeen(s, "r1", "two"), "cache/agent/r1/002.jpg");
  std::vector<std::string> links(16);
  {
    // The threads are joined when this vector goes out of scope, so the links are complete before
    // they are read. Each thread writes only its own element and needs no lock; i is copied
    // because the loop moves on.
    std::vector<std::jthread> looks;
    for (size_t i = 0; i < links.size(); ++i)
      looks.emplace_back([&, i] { links[i] = keepSeen(s, "r1", "look " + std::to_string(i)); });
  }
  std::set<std::string> names(links.begin(), links.end());
  EXPECT_EQ(names.size(), links.size()) << "no two share a name";
  // A single empty link would still count as a distinct name, so the size check alone would miss
  // one failed look.
  EXPECT_FALSE(names.contains(""));
  std::set<std::string> bodies;
  for (const auto& entry : fs::directory_iterator(seen("r1"))) {
    std::ifstream in(entry.path());
    bodies.insert(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // Sixteen looks plus "one" and "two" make 18 different contents. A file overwritten by another
  // look would lower the count.
  EXPECT_EQ(bodies.size(), links.size() + 2) << "every picture kept whole, none over another";
  // Numbers start at 001 for each run, and the space in the run's name is percent-encoded in the
  // link.
  EXPECT_EQ(keepSeen(s, "r 2", "x"), "cache/agent/r%202/001.jpg");
}

}  // namespace
}  // namespace tulvo::tools
