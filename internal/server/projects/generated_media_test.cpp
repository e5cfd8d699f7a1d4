/*
 * Sends raw bytes to a served project over HTTP and checks what comes of them in the answer, in
 * the generated folder, and in the import queue or the engine. The tests share one fixture, whose
 * helpers post a body, insist on a 200 and wait for an import to end. Where a test needs a running
 * script or a queued import's recipe, it sets process-wide hooks and registries itself, and these
 * must be undone before the next test.
 */
#include "internal/server/projects/generated_media.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/host/script_ctx.h"
#include "internal/server/http/client_test.h"
#include "internal/server/projects/asking.h"
#include "internal/server/projects/imports_fixture_test.h"
#include "internal/server/projects/made.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::projects {
namespace {

namespace fs = std::filesystem;
using server::testing::Send;

struct GenerateRoute : testing::ServedImports {
  // LiveScripts is process-wide, so a hook set by one test would answer for the scripts of the
  // next; it goes before the served project is torn down.
  void TearDown() override {
    LiveScripts() = nullptr;
    ServedImports::TearDown();
  }
  // The query goes into the URL as it stands, so callers percent-encode it themselves.
  server::testing::Reply generate(const std::string& query, const std::string& body,
                                  server::testing::Headers headers = {}) {
    return Send(served->Port(), server::http::verb::post, "/api/media/generate?" + query,
                std::move(headers), body);
  }
  // The answer's JSON, insisting on a 200.
  nlohmann::json made(const std::string& query, const std::string& body,
                      server::testing::Headers headers = {}) {
    // A refused request gives an empty object, so looking up "path" in it yields null and fails
    // the comparison, where parsing an unexpected body might throw.
    auto r = generate(query, body, std::move(headers));
    EXPECT_EQ(r.result_int(), 200u) << r.body();
    return r.result_int() == 200 ? nlohmann::json::parse(r.body()) : nlohmann::json::object();
  }
  std::string generated() const { return dir() + "/Media/Generated"; }
  std::set<std::string> files() const {
    std::set<std::string> names;
    // With the error code a folder that was never made reads as empty instead of throwing, which
    // the tests of refused requests rely on.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(generated(), ec))
      names.insert(e.path().filename().string());
    return names;
  }
  // Whether the import ended done, with the source in the project.
  bool cameIn(const std::string& id) {
    // Kept outside the lambda so the last status seen outlives the wait; an import that never
    // showed up leaves it empty and fails the check.
    std::string status;
    waitFor([&](const std::vector<Import>& all) {
      for (const Import& i : all)
        if (i.id == id) status = i.status;
      return core::ImportFinal(status);
    });
    EXPECT_EQ(status, "done") << id;
    return status == "done";
  }
};

TEST_F(GenerateRoute, RawPicturesAndSoundBecomeFilesThatComeIn) {
  // 2 x 2 pixels at 3 bytes each is 12 bytes: without pix a picture is three bytes a pixel.
  auto image = made("kind=image&w=2&h=2", std::string(12, '\x40'));
  EXPECT_EQ(image["count"], 1);
  EXPECT_EQ(image["path"], generated() + "/Image.png");
  const std::string id = image["import"]["id"];
  ASSERT_TRUE(cameIn(id));
  auto e = p->View.Engine();
  const engine::Source* src = e->Src().find(id);
  ASSERT_NE(src, nullptr) << "the import's id is the source's";
  EXPECT_TRUE(src->still);
  auto project = e->Project();
  bool filed = false;
  for (const engine::Bin& b : project->bins)
    if (b.id == "generated" && b.name == "Generated")
      for (const auto& s : b.sources) filed = filed || s == id;
  EXPECT_TRUE(filed) << "in the bin Generated";

  // The same bytes under the same default name get a second file; neither the content nor the name
  // makes the route reuse the first.
  EXPECT_EQ(made("kind=image&w=2&h=2", std::string(12, '\x40'))["path"],
            generated() + "/Image 2.png");
  // A second of stereo sound: 48000 sample frames (a shorter one is too
  // short to import).
  auto sound = made("kind=audio&channels=2", std::string(48000 * 8, '\0'));
  // Two channels take 8 bytes a sample frame, so 384000 bytes count as 48000.
  EXPECT_EQ(sound["count"], 48000);
  EXPECT_EQ(sound["path"], generated() + "/Sound.wav");
  auto frames = made("kind=frames&w=16&h=8&pix=rgba&fps=29.97", std::string(16 * 8 * 4 * 3, 'x'));
  // With pix=rgba a frame is 16 x 8 x 4 = 512 bytes, so the 1536 sent make 3.
  EXPECT_EQ(frames["count"], 3);
  EXPECT_EQ(frames["path"], generated() + "/Frames.mov");
  ASSERT_TRUE(cameIn(sound["import"]["id"]));
  ASSERT_TRUE(cameIn(frames["import"]["id"]));
  EXPECT_EQ(files(), (std::set<std::string>{"Image.png", "Image 2.png", "Sound.wav", "Frames.mov"}))
      << "no .part left";
}

TEST_F(GenerateRoute, ARawBodyBeyondTheCapIsStreamedWhole) {
  // 12 MiB of frames: each frame's own grey, so a lost or doubled chunk
  // shows in the file's last frame.
  constexpr int w = 512, h = 512, frames = 16;
  std::string body;
  // A frame is 512 x 512 x 3 = 786432 bytes and 16 of them are 12 MiB; the greys run 0, 16, 32 up
  // to 240.
  for (int f = 0; f < frames; ++f) body.append(size_t(w) * h * 3, char(f * 16));
  ASSERT_GT(body.size(), server::kMaxRequestBody);
  // This content type is what lets a body past the cap through; the oversized picture in
  // BadRequestsMakeNoFile goes without it and gets a 413.
  const server::testing::Headers raw = {{"Content-Type", "application/octet-stream"}};
  // The local variable hides the fixture's method of the same name, hence this->.
  auto made = this->made("kind=frames&w=512&h=512&fps=24&name=Ramp", body, raw);
  EXPECT_EQ(made["count"], frames);
  ASSERT_TRUE(cameIn(made["import"]["id"]));
  const std::string file = generated() + "/Ramp.mov";
  // With -count_frames ffprobe decodes the stream and counts, so the number does not rest on what
  // the file's header claims.
  auto probed = osproc::Output({}, std::chrono::seconds(60), "ffprobe",
                               {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file})
                    .output;
  EXPECT_EQ(textfmt::TrimSpace(probed), std::to_string(frames));
  // The filter's n starts at 0, so 15 is the sixteenth and last frame; gray output is one byte a
  // pixel, which gives the size checked below.
  auto last = osproc::Output({}, std::chrono::seconds(60), "ffmpeg",
                             {"-v", "error", "-i", file, "-vf", "select=eq(n\\,15),format=gray",
                              "-frames:v", "1", "-f", "rawvideo", "pipe:1"});
  ASSERT_TRUE(last.status) << last.status.error().message();
  ASSERT_EQ(last.output.size(), size_t(w) * h);
  // Frame 15 was filled with 15 * 16 = 240. The cast is needed where char is signed, since the
  // byte would read as -16; the margin of 3 allows for rounding in the colour conversion and the
  // codec.
  EXPECT_NEAR(static_cast<unsigned char>(last.output[last.output.size() / 2]), 240, 3);

  // A streamed body must meet the same size rule: 13 bytes is one 12-byte picture and one byte
  // over.
  auto shortBody = generate("kind=image&w=2&h=2", std::string(13, 'x'), raw);
  EXPECT_EQ(shortBody.result_int(), 400u);
  EXPECT_EQ(nlohmann::json::parse(shortBody.body())["error"],
            "13 bytes is not a whole number of frames or samples of 12 bytes");
  EXPECT_EQ(files(), std::set<std::string>{"Ramp.mov"}) << "nothing left of the spool";
}

TEST_F(GenerateRoute, BadRequestsMakeNoFile) {
  struct Case {
    std::string query;
    size_t bytes;
    unsigned status;
    // Left empty where only the status counts; the answer's body is then not parsed as JSON.
    std::string error;
  };
  // Each row breaks one rule and keeps the rest, so the sentence can only come from that rule: the
  // fps row, for one, sends a whole 12-byte frame. 24 bytes would be two whole pictures, but
  // kind=image takes exactly one.
  const Case cases[] = {
      {"kind=image&w=2&h=2", 24, 400,
       "24 bytes is not a whole number of frames or samples of 12 bytes"},
      {"kind=image&w=2&h=2", 0, 400,
       "0 bytes is not a whole number of frames or samples of 12 bytes"},
      {"kind=audio&channels=2", 801, 400,
       "801 bytes is not a whole number of frames or samples of 8 bytes"},
      {"kind=frames&w=2&h=2", 12, 400, "fps is 1 to 240"},
      {"kind=image&h=2", 12, 400, "w is 1 to 16384"},
      {"kind=image&w=0&h=2", 12, 400, "w is 1 to 16384"},
      {"kind=image&w=abc&h=2", 12, 400, "w is a whole number"},
      {"kind=&w=2&h=2", 12, 400, "kind is image, frames or audio"},
      // Past the cap on a body (the listener's): refused before it is read.
      {"kind=image&w=2048&h=1366", 2048 * 1366 * 3, 413, ""},
  };
  for (const Case& c : cases) {
    auto r = generate(c.query, std::string(c.bytes, 'x'));
    EXPECT_EQ(r.result_int(), c.status) << c.query;
    if (!c.error.empty()) {
      EXPECT_EQ(nlohmann::json::parse(r.body()).value("error", ""), c.error) << c.query;
    }
  }
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(q().All().empty()) << "nothing was imported";
}

TEST_F(GenerateRoute, NamesAreMadeSafeAndNeverShared) {
  EXPECT_EQ(made("kind=image&w=2&h=2&name=Title*Card", std::string(12, 'x'))["path"],
            generated() + "/Title Card.png");
  // A name with nothing usable left falls back to the kind's default. The order of these requests
  // matters: ".." takes Image.png, so the three asterisks below get "Image 2.png".
  EXPECT_EQ(made("kind=image&w=2&h=2&name=..", std::string(12, 'x'))["path"],
            generated() + "/Image.png");
  EXPECT_EQ(made("kind=image&w=2&h=2&name=%2A%2A%2A", std::string(12, 'x'))["path"],
            generated() + "/Image 2.png");
  // Decoded, the name is ../../escape; just its last part is kept, so the file stays in the
  // generated folder.
  EXPECT_EQ(made("kind=image&w=2&h=2&name=..%2F..%2Fescape", std::string(12, 'x'))["path"],
            generated() + "/escape.png");

  // Two at once take two names.
  auto one = std::async(std::launch::async,
                        [&] { return made("kind=image&w=2&h=2&name=Same", std::string(12, 'x')); });
  auto two = std::async(std::launch::async,
                        [&] { return made("kind=image&w=2&h=2&name=Same", std::string(12, 'x')); });
  // Either request may win the plain name, so the paths are compared as a set; a shared name would
  // leave one element and fail.
  const std::set<std::string> both = {one.get()["path"], two.get()["path"]};
  EXPECT_EQ(both, (std::set<std::string>{generated() + "/Same.png", generated() + "/Same 2.png"}));
}

TEST_F(GenerateRoute, TheProposalAndTheRecipeGoWithTheImport) {
  auto e = p->View.Engine();
  auto tl = e->NewTimeline("One", "");
  ASSERT_TRUE(tl);
  auto begun = e->Begin((*tl)->id, "Titles", "agent", "r1", {}, false, "");
  ASSERT_TRUE(begun);
  tools->held = true;  // the imports wait, so their records can be read as queued

  // {"generator":"noise","seed":7}
  const std::string recipe = "eyJnZW5lcmF0b3IiOiJub2lzZSIsInNlZWQiOjd9";
  // No script header here, so the source is noted on the proposal itself.
  auto page = made("kind=image&w=2&h=2&proposal=" + begun->id, std::string(12, 'x'),
                   {{"X-Tulvo-Recipe", recipe}});
  const std::string id = page["import"]["id"];
  EXPECT_EQ(e->Proposal(begun->id)->media, std::vector<std::string>{id});

  // Stands in for the agent's running scripts and knows the one token "s1"; the run it names must
  // turn up in the made record below.
  LiveScripts() = [](std::string_view token) -> std::optional<LiveScript> {
    if (token == "s1") return LiveScript{"r1"};
    return std::nullopt;
  };
  // The context is entered under the same token, and the shared pointer keeps it readable after
  // Remove.
  auto running = std::make_shared<server::ScriptCtx>();
  server::Scripts().Enter("s1", running);
  // Names the proposal as well, to show that the live script's claim on the media comes first.
  auto script = made("kind=image&w=2&h=2&proposal=" + begun->id, std::string(12, 'x'),
                     {{"X-Tulvo-Script", "s1"}, {"X-Tulvo-Recipe", "not base64!"}});
  server::Scripts().Remove("s1");
  EXPECT_EQ(running->MadeIDs(), std::vector<std::string>{script["import"]["id"]})
      << "the run drops it unless what the script did is kept";
  EXPECT_EQ(e->Proposal(begun->id)->media, std::vector<std::string>{id})
      << "a live script's media are its own";
  MadeRecord noted = ReadMade(dir());
  ASSERT_EQ(noted.items.size(), 1u) << "the agent's script made it";
  EXPECT_EQ(noted.items[0].kind, "media");
  EXPECT_EQ(noted.items[0].id, script["import"]["id"]);
  EXPECT_EQ(noted.items[0].name, "Image 2.png");
  EXPECT_EQ(noted.items[0].run, "r1");

  // The queue's order is not assumed, and the else branch also proves that no third import slipped
  // in.
  for (const Import& i : q().All()) {
    if (i.id == id) {
      ASSERT_TRUE(i.recipe);
      EXPECT_EQ(i.recipe->generator, "noise");
      EXPECT_EQ(i.recipe->seed, 7);
    } else {
      EXPECT_EQ(i.id, script["import"]["id"]);
      EXPECT_FALSE(i.recipe) << "a header that is no base64 is passed over";
    }
  }
}

TEST_F(GenerateRoute, AScriptsMediaKeepItsCodeAsTheRecipe) {
  // Held imports stay in the queue, where their recipes can still be read.
  tools->held = true;
  auto running = std::make_shared<server::ScriptCtx>();
  running->Code = "tl.add_image(img)\n";
  running->Recipe = engine::Recipe{.generator = "sky", .seed = 3};
  server::Scripts().Enter("s2", running);
  // {"code":"given"}
  const std::string given = "eyJjb2RlIjoiZ2l2ZW4ifQ==";
  const std::string own =
      made("kind=image&w=2&h=2", std::string(12, 'x'), {{"X-Tulvo-Script", "s2"}})["import"]["id"];
  // The header's recipe replaces the running script's whole: the expected value has no generator
  // "sky" and no seed 3.
  const std::string sent =
      made("kind=image&w=2&h=2", std::string(12, 'x'),
           {{"X-Tulvo-Script", "s2"}, {"X-Tulvo-Recipe", given}})["import"]["id"];
  // The registry shares this context, so the third request sees it without a recipe and is left
  // with the code alone.
  running->Recipe.reset();
  const std::string bare =
      made("kind=image&w=2&h=2", std::string(12, 'x'), {{"X-Tulvo-Script", "s2"}})["import"]["id"];
  server::Scripts().Remove("s2");
  // Looking up an id that had no recipe gives a default one, so a missing recipe fails the
  // comparison.
  std::map<std::string, engine::Recipe> recipes;
  for (const Import& i : q().All())
    if (i.recipe) recipes[i.id] = *i.recipe;
  EXPECT_EQ(recipes[own],
            (engine::Recipe{.code = "tl.add_image(img)\n", .generator = "sky", .seed = 3}));
  EXPECT_EQ(recipes[sent], engine::Recipe{.code = "given"}) << "a recipe's own code stands";
  EXPECT_EQ(recipes[bare], engine::Recipe{.code = "tl.add_image(img)\n"})
      << "one made for the code";
}

TEST_F(GenerateRoute, AnFFmpegThatCannotRunSaysSo) {
  // Copied into a string, because the pointer getenv returns may not survive the setenv that
  // follows.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (tmp / "empty").c_str(), 1);
  // The server runs in this process and looks for ffmpeg on the changed PATH; the old one is put
  // back before any check can end the test.
  auto r = generate("kind=image&w=2&h=2", std::string(12, 'x'));
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(r.result_int(), 400u);
  const std::string error = nlohmann::json::parse(r.body()).value("error", "");
  EXPECT_TRUE(error.starts_with("the media could not be made: ")) << error;
  // Something must follow the prefix: the cause has to reach the artist.
  EXPECT_GT(error.size(), std::string("the media could not be made: ").size());
  EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace tulvo::projects
