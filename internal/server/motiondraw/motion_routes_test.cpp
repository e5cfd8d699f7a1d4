// The page's motion routes over the real server, frames drawn by the real
// renderer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/motion/hash.h"
#include "internal/motion/sums.h"
#include "internal/server/motiondraw/motion_draw_fixture_test.h"
#include "internal/server/motiondraw/motion_pics.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/motiondraw/motion_spec.h"
#include "internal/server/motiondraw/port.h"
#include "internal/testdir/testdir.h"

namespace tulvo::motiondraw {
namespace {

namespace fs = std::filesystem;
using server::testing::Field;
using ::testing::HasSubstr;

// The renderer script is read from the source tree, so these tests draw with the same script the
// program ships and need that tree, Node and the browser when they run.
const std::string script =
    std::string(TULVO_SOURCE_DIR) + "/internal/motion/render/script/motion.mjs";

// A drawing's notes are written last: waits for them, up to a minute.
bool ended(const std::string& cache) {
  // 600 rounds of 100 ms make the minute. The result says only that render.json is there, so a
  // caller that goes on to use the frames asserts on it.
  for (int i = 0; i < 600; i++) {
    if (fs::exists(cache + "/render.json")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The ground the route tests stand on: a host set up to draw for real, one timeline, and one
// composition whose page shows a red box. No clip is laid here, because how long a drawing may be
// asked for depends on the clips, and each test chooses its own.
struct Routes : testing::DrawFixture {
  std::string tl, name;
  void SetUp() override {
    DrawFixture::SetUp();
    // A failed ASSERT in the base's SetUp only returns from that function. Without this check the
    // lines below would go on to use an engine and a host that may not have been made.
    if (HasFatalFailure()) return;
    h.MotionScript = script;
    h.Chrome = "/usr/bin/chromium";
    h.Near.Motions = Port();
    auto made = e->NewTimelineAs("Cut", "", 64, 36, 25);
    ASSERT_TRUE(made) << made.error().message();
    tl = (*made)->id;
    name = composition("box", testing::boxPage("#f00"));
  }
  // The frame number is passed as text, so a test can also send one that is no number or lies past
  // the end.
  std::string frameURL(const nlohmann::json& m, const std::string& f) {
    return "/api/motion/frame?tl=" + tl + "&m=" + testing::b64url(m.dump()) + "&f=" + f;
  }
  // Lays the fixture's composition on the timeline from frame at for len frames and returns the
  // clip's id, which a request may name as clip.
  std::string lay(int64_t at, int64_t len) { return layMotion(tl, name, at, len); }
};

TEST_F(Routes, AFrameIsAPNGWithItsSteadyRunAndDrawnSizeAndIsDrawnOnce) {
  // A len above 1 is accepted only when a clip of the composition is that long, so the clip of 3
  // has to be there before the first request.
  lay(0, 3);
  const nlohmann::json m = {{"motion", {{"name", name}, {"size", "4k"}}}, {"len", 3}};
  // An f that is no number is still answered with a frame, not with an error.
  auto first = get(frameURL(m, "abc"));
  ASSERT_EQ(first.result_int(), 200) << first.body();
  EXPECT_EQ(Field(first, "Content-Type"), "image/png");
  EXPECT_EQ(Field(first, "Cache-Control"), "max-age=86400");
  // The timeline is only 64 by 36, so the drawn size follows the motion's own size setting. Both
  // have the shape 16 to 9.
  EXPECT_EQ(Field(first, "X-Motion-Size"), "3840 2160");
  // The first byte of a PNG signature is not a letter, so the three letters are read from offset
  // 1.
  EXPECT_EQ(first.body().substr(1, 3), "PNG");

  // The spec is built from the same motion and length as the request, which makes its Cache the
  // folder the route draws into. A different size or length here would have the test watch the
  // wrong folder.
  engine::Motion motion{.name = name, .size = "4k"};
  auto spec = MotionSpec(p->View, *e->Get(tl)->timeline, motion, "", 3, "");
  ASSERT_TRUE(spec) << spec.error().message();
  // The page does not change, so every frame has the same sum once all are
  // drawn (workers may finish a later frame first).
  ASSERT_TRUE(ended(spec->Cache));
  // Frame 99 of a clip of 3 is clamped to its last frame, 2, as MotionFrameFile does.
  auto last = get(frameURL(m, "99"));
  ASSERT_EQ(last.result_int(), 200) << last.body();
  // The pair is a half-open run of equal frames: 0 3 stands for frames 0, 1 and 2. For the drawing
  // of one frame below it is 0 1.
  EXPECT_EQ(Field(last, "X-Steady"), "0 3");
  // Drawn frames are taken from the cache: a second request draws nothing.
  const auto stamp = fs::last_write_time(motion::Frame(spec->Cache, 2));
  // The notes are written only after a renderer has run. With them removed, their coming back
  // would show that the request started a renderer, which the unchanged file time of one frame
  // could not show alone.
  fs::remove(spec->Cache + "/render.json");
  auto again = get(frameURL(m, "2"));
  ASSERT_EQ(again.result_int(), 200);
  EXPECT_EQ(again.body(), last.body());
  EXPECT_EQ(fs::last_write_time(motion::Frame(spec->Cache, 2)), stamp);
  EXPECT_FALSE(fs::exists(spec->Cache + "/render.json")) << "no renderer ran";

  // Without len the motion is one frame long.
  auto one = get(frameURL({{"motion", {{"name", name}}}}, "5"));
  ASSERT_EQ(one.result_int(), 200) << one.body();
  EXPECT_EQ(Field(one, "X-Motion-Size"), "1920 1080");
  EXPECT_EQ(Field(one, "X-Steady"), "0 1");
  // The drawing goes on after the answer; it ends before the project goes.
  auto single = MotionSpec(p->View, *e->Get(tl)->timeline, engine::Motion{.name = name}, "", 1, "");
  // The request with no len is answered for one frame, so this spec has length 1 and no size to
  // arrive at the same cache folder.
  ASSERT_TRUE(single);
  EXPECT_TRUE(ended(single->Cache));
}

// The box's colour in the drawn PNG at the lower right, and that the upper
// left is clear.
std::string boxColour(const std::string& file, const std::string& png) {
  // The stream is a temporary that closes at the end of this statement, so the whole picture is on
  // disk before ReadPNG opens it.
  std::ofstream(file, std::ios::binary) << png;
  auto pic = ReadPNG(file);
  // Problems come back as words that equal no expected colour, so the caller's comparison fails
  // and prints which one it was.
  if (!pic || pic->W < 4) return "unreadable";
  // Pixels lie row by row with four bytes each. The row is widened before the multiplication, so
  // the offset is not computed in int.
  auto at = [&](int x, int y) { return &pic->P[(std::size_t(y) * pic->W + x) * 4]; };
  if (at(2, 2)[3] != 0) return "not clear";
  // Three quarters across and down: in a 1920 by 1080 picture this is the pixel at 1440, 810.
  const uint8_t* px = at(pic->W * 3 / 4, pic->H * 3 / 4);
  return fmt::format("{} {} {} {}", px[0], px[1], px[2], px[3]);
}

TEST_F(Routes, AnEditedCompositionIsDrawnAgainOnTheNextAsk) {
  lay(0, 2);
  // The same URL is asked throughout the test, so a changed picture can come only from what
  // changed on disk.
  const std::string url = frameURL({{"motion", {{"name", name}}}, {"len", 2}}, "0");
  auto red = get(url);
  ASSERT_EQ(red.result_int(), 200) << red.body();
  ASSERT_EQ(boxColour(tmp / "frame.png", red.body()), "255 0 0 255");
  ASSERT_EQ(get(url).body(), red.body()) << "kept while nothing changes";
  const fs::path folder = fs::path(dir()) / "Motion" / name;
  // Each edit leaves the page's size as it was, and the next ask follows it.
  struct Step {
    std::string what, colour, want;
    std::function<void(const std::string& page)> edit;
  } steps[] = {
      {"the page rewritten in place", "#0f0", "0 255 0 255",
       [&](const std::string& page) {
         // Opening for both reading and writing does not truncate: the new page goes over the old
         // bytes of the same file. As the colours are equally long, neither the size nor the
         // file's identity shows this edit.
         std::ofstream(folder / "index.html", std::ios::in | std::ios::out) << page;
       }},
      {"the page put in place by a rename", "#00f", "0 0 255 255",
       [&](const std::string& page) {
         std::ofstream(folder / "next.html") << page;
         // The rename puts another file under the old name in one step, so this time the file's
         // identity changes and not its bytes.
         fs::rename(folder / "next.html", folder / "index.html");
       }},
      {"the folder replaced by another", "#ff0", "255 255 0 255",
       [&](const std::string& page) {
         const fs::path other = fs::path(dir()) / "Motion" / "other";
         fs::copy(folder, other, fs::copy_options::recursive);
         std::ofstream(other / "index.html") << page;
         // The old folder has to go first, because a rename onto a folder that is not empty fails.
         fs::remove_all(folder);
         fs::rename(other, folder);
       }},
      // What the composition's path names changes above it too.
      {"the Motion folder swapped for another", "#0ff", "0 255 255 255",
       [&](const std::string& page) {
         const fs::path motion = fs::path(dir()) / "Motion", next = fs::path(dir()) / "Motion.next";
         fs::copy(motion, next, fs::copy_options::recursive);
         // The page is changed in the copy before the swap, so once the new Motion folder is in
         // place nothing below it is written any more.
         std::ofstream(next / name / "index.html") << page;
         // The old folder is moved aside rather than removed, which frees the name Motion for the
         // rename that follows.
         fs::rename(motion, fs::path(dir()) / "Motion.old");
         fs::rename(next, motion);
       }},
      {"the Motion folder a link pointed at another", "#f0f", "255 0 255 255",
       [&](const std::string& page) {
         const fs::path motion = fs::path(dir()) / "Motion", a = fs::path(dir()) / "Motion.a",
                        b = fs::path(dir()) / "Motion.b", link = fs::path(dir()) / "Motion.link";
         // The real folder becomes Motion.a and a link takes its place, so the composition's path
         // stays the same while what it passes through changes.
         fs::rename(motion, a);
         fs::create_directory_symlink(a, motion);
         // This ask makes the server see the composition through the link while it still leads to
         // Motion.a. Only then does pointing it at Motion.b test a changed link. The ASSERT may
         // stand here because the lambda returns nothing.
         ASSERT_EQ(get(url).result_int(), 200) << "asked once through the link";
         fs::copy(a, b, fs::copy_options::recursive);
         std::ofstream(b / name / "index.html") << page;
         fs::create_directory_symlink(b, link);
         // A rename onto a link replaces the link itself and leaves the folder it led to alone, so
         // Motion goes from Motion.a to Motion.b in one step.
         fs::rename(link, motion);
       }},
  };
  // The edits build on one another: each starts from the folders the one before left, so their
  // order matters. The last leaves Motion as a link, and folder still names the composition
  // through it.
  for (const Step& step : steps) {
    step.edit(testing::boxPage(step.colour));
    auto got = get(url);
    ASSERT_EQ(got.result_int(), 200) << step.what << ": " << got.body();
    EXPECT_EQ(boxColour(tmp / "frame.png", got.body()), step.want) << step.what;
  }
  // Defaults of the page's params follow it too.
  std::string page = testing::boxPage("#f00");
  // Both words take 7 characters with their quotes, so this edit too leaves the page's size alone
  // and must be noticed by something else.
  page.replace(page.find("\"hello\""), 7, "\"howdy\"");
  std::ofstream(folder / "index.html") << page;
  auto spec = MotionSpec(p->View, *e->Get(tl)->timeline, engine::Motion{.name = name}, "", 2, "");
  ASSERT_TRUE(spec) << spec.error().message();
  EXPECT_EQ(spec->Params["label"], "howdy");
  // Frames of this composition are still in the cache from the asks above, yet without its page
  // the request is refused and not answered from them.
  fs::remove(folder / "index.html");
  auto gone = get(url);
  EXPECT_EQ(gone.result_int(), 400);
  EXPECT_THAT(gone.body(), HasSubstr("it needs an index.html"));
  // A frame is answered as soon as its file is there, while its run may still be drawing the rest.
  // The runs have to end while the fixture's server exists.
  WaitRuns();
}

TEST_F(Routes, AnAskAgainFollowsTheTimelineAsItIsNow) {
  const std::string clip = lay(0, 3);
  const std::string url = frameURL({{"motion", {{"name", name}}}, {"len", 3}}, "0");
  ASSERT_EQ(get(url).result_int(), 200);
  // The second ask repeats the first, so whatever is kept between equal requests is in place
  // before the clip is deleted.
  ASSERT_EQ(get(url).result_int(), 200);
  ASSERT_EQ(
      e->Apply(tl, engine::Request{.ops = {engine::Op{.op = "delete", .clip = clip}}})->status,
      engine::Outcome::ok);
  auto gone = get(url);
  // With its only clip gone the composition counts as one frame long, so the same len of 3 is now
  // too much, although its frames were drawn a moment ago.
  EXPECT_EQ(gone.result_int(), 400);
  EXPECT_EQ(errorOf(gone),
            "len 3 is past the length of the composition " + name + " on this timeline (1 frame)");
  // The new clip starts at 5 and not at 0: the length is what makes the URL valid again, not the
  // place or the clip's id.
  lay(5, 3);
  EXPECT_EQ(get(url).result_int(), 200);
  WaitRuns();
}

TEST_F(Routes, AFrameAnswersByteRangesAndConditionalRequests) {
  lay(0, 2);
  const std::string url = frameURL({{"motion", {{"name", name}}}, {"len", 2}}, "1");
  auto whole = get(url);
  ASSERT_EQ(whole.result_int(), 200) << whole.body();
  EXPECT_EQ(Field(whole, "Accept-Ranges"), "bytes");
  const std::string size = std::to_string(whole.body().size());
  // Sends the same GET with headers of the test's choosing, so each answer below can be compared
  // with the whole frame.
  auto send = [&](server::testing::Headers headers) {
    return server::testing::Send(served->Port(), server::http::verb::get, url, std::move(headers));
  };

  // Both ends of a byte range are included, so 8-23 is 16 bytes from offset 8. The frame's own
  // headers must come with a part as they do with the whole.
  auto part = send({{"Range", "bytes=8-23"}});
  ASSERT_EQ(part.result_int(), 206) << part.body();
  EXPECT_EQ(part.body(), whole.body().substr(8, 16));
  EXPECT_EQ(Field(part, "Content-Range"), "bytes 8-23/" + size);
  EXPECT_EQ(Field(part, "Content-Type"), "image/png");
  EXPECT_EQ(Field(part, "X-Steady"), "0 2");
  EXPECT_EQ(Field(part, "X-Motion-Size"), "1920 1080");
  // A range with no start counts from the end: these are the last 4 bytes.
  auto tail = send({{"Range", "bytes=-4"}});
  ASSERT_EQ(tail.result_int(), 206);
  EXPECT_EQ(tail.body(), whole.body().substr(whole.body().size() - 4));
  // The last byte is at size minus 1, so a range that starts at size holds nothing. The refusal
  // then gives the full length in place of a range.
  auto beyond = send({{"Range", "bytes=" + size + "-"}});
  EXPECT_EQ(beyond.result_int(), 416);
  EXPECT_EQ(Field(beyond, "Content-Range"), "bytes */" + size);

  // The server's own Last-Modified is sent back unchanged, which means the client has the current
  // frame: the answer is a bare 304.
  auto same = send({{"If-Modified-Since", Field(whole, "Last-Modified")}});
  EXPECT_EQ(same.result_int(), 304);
  EXPECT_TRUE(same.body().empty());
}

TEST_F(Routes, AFrameRequestThatNamesNothingDrawableIsRefused) {
  const std::string good = testing::b64url(nlohmann::json({{"motion", {{"name", name}}}}).dump());
  // The cases move from the timeline to the form of m and on to the composition. Padding on the
  // base64url, JSON that is no object, and an object with no motion all get the same message,
  // while an unknown timeline is a 404 and not a 400.
  struct Case {
    std::string target;
    int status;
    std::string error;
  } cases[] = {
      {"/api/motion/frame?tl=nope&m=" + good, 404, "no timeline nope"},
      {"/api/motion/frame?tl=" + tl + "&m=" + good + "==", 400,
       "m is {motion, len} as base64url JSON"},
      {"/api/motion/frame?tl=" + tl + "&m=" + testing::b64url("[1]"), 400,
       "m is {motion, len} as base64url JSON"},
      {"/api/motion/frame?tl=" + tl + "&m=" + testing::b64url("{\"len\":3}"), 400,
       "m is {motion, len} as base64url JSON"},
      {frameURL({{"motion", {{"name", "absent"}}}}, "0"), 400,
       "the composition absent is not in the project's Motion folder (it needs an index.html)"},
  };
  for (const Case& c : cases) {
    auto got = get(c.target);
    EXPECT_EQ(got.result_int(), c.status) << c.target;
    EXPECT_EQ(errorOf(got), c.error) << c.target;
  }
}

TEST_F(Routes, ALengthPastTheCompositionsOnTheTimelineIsRefusedAndDrawsNothing) {
  // One composition lies on the timeline twice, 3 and 5 frames long, so the limit depends on
  // whether the request names a clip.
  const std::string shown = lay(0, 3);
  lay(10, 5);
  // This composition exists in the project but has no clip, which limits it to one frame.
  const std::string unshown = composition("unshown", testing::boxPage("#00f"));
  auto url = [&](const std::string& composition, int64_t len, const std::string& clip) {
    return frameURL({{"motion", {{"name", composition}}}, {"len", len}}, "0") + "&clip=" + clip;
  };
  // The first length is 2 to the 40th, which does not fit in 32 bits and must come back in the
  // message unshortened. The second fits the longer clip but not the one it names, so a named clip
  // sets the limit alone.
  struct Case {
    std::string target, error;
  } cases[] = {
      {url(name, int64_t{1} << 40, ""), "len 1099511627776 is past the length of the composition " +
                                            name + " on this timeline (5 frames)"},
      {url(name, 4, shown),
       "len 4 is past the length of the composition " + name + " on this timeline (3 frames)"},
      {url(unshown, 2, ""),
       "len 2 is past the length of the composition " + unshown + " on this timeline (1 frame)"},
  };
  for (const Case& c : cases) {
    auto got = get(c.target);
    EXPECT_EQ(got.result_int(), 400) << c.target;
    EXPECT_EQ(errorOf(got), c.error) << c.target;
  }
  // This has to come before the accepted requests below, which do draw and so make the folder.
  EXPECT_FALSE(fs::exists(dir() + "/cache/motion")) << "nothing was drawn";
  // The clip's own length, or the longest of the composition's clips, is drawn.
  for (const std::string& target : {url(name, 3, shown), url(name, 5, "")}) {
    auto got = get(target);
    EXPECT_EQ(got.result_int(), 200) << target << got.body();
  }
}

TEST_F(Routes, TheCatalogueAndPostersAndTheBrowsersState) {
  auto cat = get("/api/motion/templates");
  ASSERT_EQ(cat.result_int(), 200) << cat.body();
  auto j = nlohmann::json::parse(cat.body());
  ASSERT_TRUE(j["templates"].is_array());
  EXPECT_FALSE(j["templates"].empty());
  EXPECT_FALSE(j["libraries"].empty());
  EXPECT_FALSE(j["faces"].empty());
  // The starter's name is taken from the catalogue itself, so the poster request holds whatever
  // starters there are.
  const std::string starter = j["templates"][0]["name"];

  auto poster = get("/api/motion/poster?template=" + starter);
  ASSERT_EQ(poster.result_int(), 200);
  EXPECT_EQ(Field(poster, "Content-Type"), "image/jpeg");
  // These three bytes open a JPEG file, so the body is checked apart from the type its header
  // claims.
  EXPECT_EQ(poster.body().substr(0, 3), "\xff\xd8\xff");
  auto none = get("/api/motion/poster?template=nothing-such");
  EXPECT_EQ(none.result_int(), 404);
  EXPECT_EQ(none.body(), "404 page not found\n");

  auto browser = get("/api/motion/browser");
  ASSERT_EQ(browser.result_int(), 200);
  auto state = nlohmann::json::parse(browser.body());
  // Only the presence of the fields is checked, not what they say about the browser on this
  // machine.
  EXPECT_TRUE(state.contains("state") && state.contains("size") && state.contains("done"));
}

TEST_F(Routes, TheSourceOfACompositionOrAStarter) {
  auto comp = get("/api/motion/source?name=" + name + "&path=index.html");
  ASSERT_EQ(comp.result_int(), 200) << comp.body();
  auto j = nlohmann::json::parse(comp.body());
  EXPECT_EQ(j["folder"], dir() + "/Motion/" + name);
  EXPECT_EQ(j["order"], nlohmann::json({"label", "x"}));
  EXPECT_EQ(j["text"], testing::boxPage("#f00"));
  EXPECT_EQ(j["path"], "index.html");

  const std::string folder = dir() + "/Motion/" + name;
  // 2097152 bytes are 2048 KB, the largest text that is read, and one byte more is refused. The
  // refusal still says 2048 KB because the division drops the extra byte.
  std::ofstream(folder + "/big.txt") << std::string(2097152, 'a');
  std::ofstream(folder + "/bigger.txt") << std::string(2097153, 'a');
  fs::create_directories(folder + "/sub");
  std::ofstream(folder + "/sub/a.js") << "x";
  EXPECT_EQ(get("/api/motion/source?name=" + name + "&path=big.txt").result_int(), 200);
  // The path is answered in its plain form, with the dot step taken out.
  auto sub =
      nlohmann::json::parse(get("/api/motion/source?name=" + name + "&path=sub/./a.js").body());
  EXPECT_EQ(sub["path"], "sub/a.js");
  // Links read as what they lead to, and only while that stays inside.
  fs::create_symlink("sub/a.js", folder + "/inside.js");
  fs::create_symlink("/etc/passwd", folder + "/passwd.txt");
  // This link leads to the project folder, which holds the composition. A path that goes through
  // it leaves the composition halfway, not at its last step.
  fs::create_symlink(dir(), folder + "/project");
  auto linked = get("/api/motion/source?name=" + name + "&path=inside.js");
  ASSERT_EQ(linked.result_int(), 200) << linked.body();
  EXPECT_EQ(nlohmann::json::parse(linked.body())["text"], "x");

  // The project has no composition of this name, so the name falls to the starter, and the answer
  // marks it as one.
  auto starter = get("/api/motion/source?name=lower-third&path=index.html");
  ASSERT_EQ(starter.result_int(), 200) << starter.body();
  j = nlohmann::json::parse(starter.body());
  EXPECT_EQ(j["starter"], true);
  EXPECT_EQ(j["files"], nlohmann::json({"index.html"}));
  EXPECT_THAT(j["text"].get<std::string>(), HasSubstr("tulvo-params"));
  EXPECT_TRUE(j["params"].is_object());

  // A link that leads out of the composition gets the same words as a file that is not there. A
  // path that climbs out by its own text, or is absolute, is told apart from both. A starter's
  // path is not put into plain form: ./index.html is refused.
  struct Case {
    std::string query, error;
  } cases[] = {
      {"name=../x", "name is a composition in the project's Motion folder"},
      {"name=a/b", "name is a composition in the project's Motion folder"},
      {"name=", "name is a composition in the project's Motion folder"},
      {"name=nothing",
       "no composition nothing in the project (motion.templates lists the starters)"},
      {"name=lower-third&path=./index.html", "the starter lower-third has only index.html to read"},
      {"name=" + name + "&path=sub/../../x", "path is a file inside the composition"},
      {"name=" + name + "&path=/etc/passwd", "path is a file inside the composition"},
      {"name=" + name + "&path=gone.css", "the composition has no gone.css"},
      {"name=" + name + "&path=passwd.txt", "the composition has no passwd.txt"},
      {"name=" + name + "&path=project/project.tulvo",
       "the composition has no project/project.tulvo"},
      {"name=" + name + "&path=bigger.txt", "bigger.txt is 2048 KB: too large to read as text"},
  };
  for (const Case& c : cases) {
    auto got = get("/api/motion/source?" + c.query);
    EXPECT_EQ(got.result_int(), 400) << c.query;
    EXPECT_EQ(errorOf(got), c.error) << c.query;
  }
}

}  // namespace
}  // namespace tulvo::motiondraw

namespace tulvo::motiondraw {
namespace {

// Adds a clip of 2 frames to the fixture, since a preview names its motion by the clip and not by
// name and length.
struct Preview : Routes {
  std::string clip;
  void SetUp() override {
    Routes::SetUp();
    if (HasFatalFailure()) return;
    clip = lay(0, 2);
  }
  // Takes the body as raw text, so a test can also post JSON that is cut short.
  server::testing::Reply post(const std::string& body) {
    return server::testing::Send(served->Port(), server::http::verb::post, "/api/motion/preview",
                                 {{"Content-Type", "application/json"}}, body);
  }
  server::testing::Reply preview(const nlohmann::json& body) { return post(body.dump()); }
};

TEST_F(Preview, TheEditedPageIsDrawnAndTheCompositionStaysAsItWas) {
  const std::string page = dir() + "/Motion/" + name + "/index.html";
  const std::string before = testing::boxPage("#f00");
  // No path is given, so the content stands in for index.html. Frame 9 lies past the clip's 2
  // frames and is answered all the same.
  auto got = preview({{"tl", tl}, {"clip", clip}, {"content", testing::boxPage("#0f0")}, {"f", 9}});
  ASSERT_EQ(got.result_int(), 200) << got.body();
  EXPECT_EQ(Field(got, "Content-Type"), "image/png");
  auto pic = MotionPicOf([&] {
    const std::string f = (tmp / "p.png");
    std::ofstream(f, std::ios::binary) << got.body();
    return f;
  }());
  ASSERT_TRUE(pic) << pic.error().message();
  // The pixel 10 in from the right and bottom edges, four values each: in a 1920 by 1080 picture
  // it starts at (1070 * 1920 + 1910) * 4 = 8225240.
  const std::size_t at = (std::size_t(pic->H - 10) * pic->W + pic->W - 10) * 4;
  EXPECT_NEAR(pic->P[at], 0, 0.02) << "the box is drawn from the edited page";
  EXPECT_NEAR(pic->P[at + 1], 1, 0.02);
  // The page on disk must still be the red one, byte for byte, after the green one was drawn.
  std::ifstream in(page);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);

  struct Case {
    nlohmann::json body;
    int status;
    std::string error;
  } cases[] = {
      {{{"tl", "nope"}, {"clip", clip}}, 404, "no timeline nope"},
      {{{"tl", tl}, {"clip", "c999"}}, 400, "clip is a motion clip on the timeline"},
      {{{"tl", tl}, {"clip", clip}, {"path", "../x"}},
       400,
       "path is a file inside the composition"},
  };
  for (const Case& c : cases) {
    auto r = preview(c.body);
    EXPECT_EQ(r.result_int(), c.status) << c.body;
    EXPECT_EQ(errorOf(r), c.error) << c.body;
  }
  auto css = preview({{"tl", tl}, {"clip", clip}, {"path", "css/new.css"}, {"content", "x"}});
  EXPECT_EQ(css.result_int(), 400) << "the composition has no css folder";
  EXPECT_EQ(post("{").result_int(), 400);

  // The content sent is a full index.html, but it does not replace one that is missing: the
  // composition must have its own page on disk.
  fs::remove(page);
  auto gone = preview({{"tl", tl}, {"clip", clip}, {"content", before}});
  EXPECT_EQ(gone.result_int(), 400);
  EXPECT_THAT(errorOf(gone), HasSubstr("is not in the project's Motion folder"));
}

TEST_F(Preview, TheScratchCopyTakesOnlyTheLinksThatStayInTheComposition) {
  const fs::path folder = dir() + "/Motion/" + name;
  // A folder apart from the project, so that a link to it leaves both the composition and the
  // project.
  testdir::TempDir outside{"preview-outside"};
  std::ofstream(fs::path(outside.path) / "secret.png") << "not the composition's";
  std::ofstream(folder / "real.png") << "the composition's";
  fs::create_symlink("real.png", folder / "in.png");
  fs::create_symlink(fs::path(outside.path) / "secret.png", folder / "out.png");
  fs::create_symlink("/etc/passwd", folder / "passwd.png");
  auto got = preview({{"tl", tl}, {"clip", clip}, {"content", testing::boxPage("#0f0")}});
  ASSERT_EQ(got.result_int(), 200) << got.body();
  // The scratch copy is still there after the answer, so the test can look at what was taken into
  // it.
  const fs::path scratch = dir() + "/cache/motion/preview/" + name;
  std::ifstream in(scratch / "in.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the composition's");
  EXPECT_FALSE(fs::exists(scratch / "out.png"));
  EXPECT_FALSE(fs::exists(scratch / "passwd.png"));
}

}  // namespace
}  // namespace tulvo::motiondraw
