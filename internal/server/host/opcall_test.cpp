/*
 * Pins down what an op runner can rely on from OpCall, the free helpers beside it and EditResult's
 * JSON. The reader, span and clip tests need no engine: they build an OpCall from JSON or a
 * Timeline by hand. The project tests open a real engine in a temp folder, reach it through
 * call.Srv, and steer one shared call by changing its Tl, Ctx.Draft and Args between steps. Errors
 * are compared by their exact message, and in places their hint, so rewording one means changing
 * it here too.
 */
#include "internal/server/host/opcall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/jsonform/record.h"
#include "internal/testdir/testdir.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {
namespace {

using engine::testing::applyOK;
using engine::testing::insertOp;
using engine::testing::requestOf;
using nlohmann::json;

// Args and Raw come from the same JSON, as the struct promises. Srv, Ctx and Tl stay at their
// defaults, so this suits only methods that work without an engine.
OpCall callWith(const json& args) {
  OpCall c;
  c.Args = args.get<registry::Args>();
  c.Raw = args.dump();
  return c;
}

// The number 3 and the text "3" stay apart in both directions: Int and Num give their default for
// the text, and Str gives "" for the number.
TEST(OpCallReaders, KindsNeverConvert) {
  const OpCall c = callWith(json::parse(R"({
    "n": 3, "t": "3", "z": null, "up": 2.9, "down": -2.9, "huge": 1e30,
    "yes": true, "no": false, "yes_text": "true",
    "words": ["a", 1, "b", null], "nums": [1.7, "2", 3, -2.9], "one": "a"
  })"));

  EXPECT_EQ(c.Int("n", 7), 3);
  EXPECT_EQ(c.Num("n", 7), 3);
  EXPECT_EQ(c.Str("n"), "");
  EXPECT_EQ(c.Int("t", 7), 7);
  EXPECT_EQ(c.Num("t", 7.5), 7.5);
  EXPECT_EQ(c.Str("t"), "3");
  EXPECT_TRUE(c.Has("n"));
  // A key that is present but null counts as absent, so a caller sending null gets the default
  // just like one leaving the key out.
  EXPECT_FALSE(c.Has("z"));
  EXPECT_FALSE(c.Has("missing"));
  EXPECT_EQ(c.Int("z", 4), 4);

  // Fractions are cut toward zero, not floored: -2.9 gives -2, where flooring would give -3.
  EXPECT_EQ(c.Int("up", 0), 2);
  EXPECT_EQ(c.Int("down", 0), -2);
  // 1e30 does not fit in 64 bits, and casting such a double directly is undefined behaviour in
  // C++, so the reader has to clamp to the largest value first.
  EXPECT_EQ(c.Int("huge", 0), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(c.Int("missing", -9), -9);

  EXPECT_TRUE(c.Flag("yes"));
  EXPECT_FALSE(c.Flag("no"));
  EXPECT_FALSE(c.Flag("yes_text"));
  EXPECT_FALSE(c.Flag("n"));

  // A list keeps its fitting elements and drops the others one by one, so 1 and null vanish from
  // "words" and the text "2" from "nums". A bare value is not taken as a list of one: "one" reads
  // as empty.
  EXPECT_EQ(c.Strs("words"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(c.Ints("nums"), (std::vector<int64_t>{1, 3, -2}));
  EXPECT_TRUE(c.Strs("one").empty());
  EXPECT_TRUE(c.Ints("n").empty());
  EXPECT_TRUE(c.Strs("missing").empty());
}

// Two clips back to back on V1: for 100, c1 covers 0 to 50 and c2 covers 50 to 100. A length of 0
// gives a timeline without clips.
engine::Timeline timelineOfLength(int64_t length) {
  engine::Timeline t;
  t.id = "tl1";
  t.fps = 25;
  if (length > 0) {
    engine::Clip a;
    a.id = "c1";
    a.track = "V1";
    a.src = "s1";
    a.len = length / 2;
    engine::Clip b = a;
    b.id = "c2";
    b.at = length / 2;
    // The remainder, not another half, so odd lengths add up: 25 becomes 12 and 13.
    b.len = length - length / 2;
    // Listed out of order: the length is the latest end, not the last clip's.
    t.clips = {b, a};
  }
  return t;
}

TEST(OpCallSpan, RangesWithinTheTimeline) {
  // A null error marks a case that must succeed; from and to are compared only then.
  struct Case {
    const char* args;
    int64_t length;
    int64_t from, to;
    const char* error;
  };
  // A range reaching past the timeline is trimmed: from -5 starts at 0, and to 500 ends at 100.
  // Text or null counts as not given, so the whole timeline is used. What is left must hold at
  // least one frame; a reversed range is refused, not swapped, and a negative end appears in the
  // message as it was given.
  const Case cases[] = {
      {R"({"from": -5})", 100, 0, 100, nullptr},
      {R"({"from": 0.5, "to": 50.9})", 100, 0, 50, nullptr},
      {R"({"from": 40, "to": 500})", 100, 40, 100, nullptr},
      {R"({"from": "40", "to": "60"})", 100, 0, 100, nullptr},
      {R"({"to": null})", 100, 0, 100, nullptr},
      {R"({"from": 100})", 100, 0, 0,
       "the range is empty: from 100 to 100 of a 100-frame timeline"},
      {R"({"from": 60, "to": 30})", 100, 0, 0,
       "the range is empty: from 60 to 30 of a 100-frame timeline"},
      {R"({"to": -5})", 100, 0, 0, "the range is empty: from 0 to -5 of a 100-frame timeline"},
      {R"({})", 0, 0, 0, "the range is empty: from 0 to 0 of a 0-frame timeline"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    const OpCall c = callWith(json::parse(k.args));
    auto span = c.Span(timelineOfLength(k.length));
    if (k.error) {
      ASSERT_FALSE(span);
      EXPECT_EQ(span.error().message(), k.error);
      continue;
    }
    ASSERT_TRUE(span) << span.error().message();
    EXPECT_EQ(span->from, k.from);
    EXPECT_EQ(span->to, k.to);
  }
}

TEST(OpCallClipNamed, OnlyClipsWithAPictureToGrade) {
  engine::Timeline t = timelineOfLength(100);
  engine::Clip adj;
  adj.id = "c3";
  adj.track = "V2";
  adj.adjustment = true;
  engine::Clip title;
  // This clip has a source as well as a title, and the title decides: it is refused although s1
  // could supply a picture.
  title.id = "c4";
  title.track = "V3";
  title.src = "s1";
  title.title.emplace().text = "Hello";
  // Neither source, title nor adjustment flag: such a clip is refused with the same words as a
  // title.
  engine::Clip bare;
  bare.id = "c5";
  bare.track = "V1";
  // All clips go in before the first lookup, because ClipNamed returns a pointer into t.clips and
  // a later push_back could move the elements.
  t.clips.push_back(adj);
  t.clips.push_back(title);
  t.clips.push_back(bare);
  const OpCall c;

  auto got = c.ClipNamed(t, "c1");
  ASSERT_TRUE(got);
  // Compares addresses, so a copy of the clip would fail. c1 is at index 1 because
  // timelineOfLength lists c2 first.
  EXPECT_EQ(*got, &t.clips[1]);

  auto missing = c.ClipNamed(t, "c9");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no clip c9");
  EXPECT_EQ(missing.error().hint(), "inspect what=clips lists them");

  const std::pair<const char*, const char*> refused[] = {
      {"c3", "c3 is an adjustment layer, which has no picture of its own to read"},
      {"c4", "c4 is a title, which has no grade"},
      {"c5", "c5 is a title, which has no grade"},
  };
  for (auto [id, msg] : refused) {
    auto r = c.ClipNamed(t, id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().message(), msg);
  }
}

// A real engine in a temp folder: timelines A and B, sources with and
// without pictures, and a draft proposal over A.
class OpCallProject : public ::testing::Test {
 protected:
  // The rates differ on purpose, 25 for the project, 30 for s1 and 48 for s2, so a test can tell
  // where a rate came from.
  void SetUp() override {
    engine::Project p;
    p.id = "p1";
    p.name = "Demo";
    p.fps = 25;
    p.w = 1920;
    p.h = 1080;
    engine::Source s1;
    s1.id = "s1";
    s1.frames = 200;
    s1.fps = 30;
    // One path of each sort MediaFile has to tell apart: relative inside the project, relative
    // climbing out of it, and absolute.
    s1.media = {{"plate", "video", "", 0, "Media/s1.mov"},
                {"proxy", "video", "", 0, "../outside.mov"},
                {"still", "image", "", 0, "/abs/still.png"}};
    engine::Source sound;
    sound.id = "s2";
    sound.frames = 200;
    sound.fps = 48;
    p.sources = {s1, sound};

    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    ASSERT_TRUE(e) << e.error().message();
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    // Walks pointers to the members so that each new id lands in a or b. Both timelines end up 50
    // frames long.
    for (std::string* id : {&a, &b}) {
      auto t = eng->NewTimeline(id == &a ? "A" : "B", "");
      ASSERT_TRUE(t) << t.error().message();
      *id = (*t)->id;
      applyOK(*eng, *id, requestOf({insertOp(0, 50)}));
    }
    // The draft adds 30 frames at frame 50 of A, so A measures 80 with the draft laid over it and
    // 50 live.
    auto draft = eng->Begin(a, "Draft", "script", "", {insertOp(50, 30)}, true, "");
    ASSERT_TRUE(draft) << draft.error().message();
    proposal = draft->id;

    proj->Eng.store(eng);
    call.Srv = Server{&host, proj.get()};
  }
  // GoogleTest runs this even when SetUp stopped at a failed assertion, so eng may still be null.
  void TearDown() override {
    if (eng) eng->Close();
  }

  // Declared first and therefore destroyed last, after the engine and the project that use the
  // folder.
  testdir::TempDir dir;
  Host host;
  std::shared_ptr<Proj> proj = std::make_shared<Proj>();
  std::shared_ptr<engine::Engine> eng;
  std::string a, b, proposal;
  OpCall call;
};

TEST_F(OpCallProject, ViewShowsTheDraftOnlyOverItsOwnTimeline) {
  call.Tl = a;
  auto live = call.View();
  ASSERT_TRUE(live) << live.error().message();
  EXPECT_EQ(live->proposal, nullptr);
  EXPECT_EQ(engine::Length(*live->timeline), 50);
  EXPECT_EQ(live->revision, eng->Get(a)->rev);

  call.Ctx.Draft = proposal;
  auto drafted = call.View();
  ASSERT_TRUE(drafted) << drafted.error().message();
  ASSERT_NE(drafted->proposal, nullptr);
  EXPECT_EQ(drafted->proposal->id, proposal);
  EXPECT_EQ(engine::Length(*drafted->timeline), 80);
  // Even with the draft laid over it, the revision reported is that of the live timeline.
  EXPECT_EQ(drafted->revision, eng->Get(a)->rev);

  // The draft belongs to A, so a call on B gets B live, without an error.
  call.Tl = b;
  auto other = call.View();
  ASSERT_TRUE(other) << other.error().message();
  EXPECT_EQ(other->proposal, nullptr);
  EXPECT_EQ(other->timeline->id, b);

  // An unknown draft id falls back to the live timeline too; the view does not fail.
  call.Ctx.Draft = "p999";
  call.Tl = a;
  auto unknown = call.View();
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->proposal, nullptr);
}

TEST_F(OpCallProject, ViewOfAMissingTimelineOrEngine) {
  call.Tl = "tl\"9";
  auto missing = call.View();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), R"(no timeline "tl\"9")");

  // Without an engine the answer is the same as for an unknown timeline, so runners have one
  // failure to handle.
  proj->Eng.store(nullptr);
  call.Tl = a;
  auto closed = call.View();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message(), "no timeline " + textfmt::Quote(a));
}

TEST_F(OpCallProject, FpsFallsBackFromTimelineToSourceTo24) {
  const engine::Source* s1 = eng->Src().find("s1");
  engine::Source still;  // no rate
  call.Tl = a;
  EXPECT_EQ(call.Fps(s1), 25);
  call.Tl = "missing";
  // No such timeline, so View fails and the source's 30 is next; a source without a rate, or no
  // source, leaves 24.
  EXPECT_EQ(call.Fps(s1), 30);
  EXPECT_EQ(call.Fps(&still), 24);
  EXPECT_EQ(call.Fps(nullptr), 24);
}

TEST_F(OpCallProject, SourceByItsSrcArgument) {
  call.Args = json::parse(R"({"src": "s1"})").get<registry::Args>();
  auto s = call.Source(true);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ((*s)->id, "s1");

  call.Args = json::parse(R"({"src": "s2"})").get<registry::Args>();
  auto sound = call.Source(true);
  ASSERT_FALSE(sound);
  EXPECT_EQ(sound.error().message(), "s2 has no picture");
  EXPECT_TRUE(call.Source(false));

  // The number 7 reads as an empty id, just like a missing key, which is why the message ends
  // after "no source ".
  for (const char* args : {R"({"src": 7})", R"({})"}) {
    call.Args = json::parse(args).get<registry::Args>();
    auto wrong = call.Source(false);
    ASSERT_FALSE(wrong) << args;
    EXPECT_EQ(wrong.error().message(), "no source ");
    EXPECT_EQ(wrong.error().hint(), "inspect what=sources lists them");
  }
}

TEST_F(OpCallProject, MediaFileResolvesInsideTheProject) {
  auto plate = MediaFile(call.Srv, "s1", "plate");
  ASSERT_TRUE(plate) << plate.error().message();
  EXPECT_EQ(plate->path, (std::filesystem::path(dir.path) / "Media/s1.mov").string());
  EXPECT_EQ(plate->source->id, "s1");

  // An absolute path is returned as it is, although it lies outside the project folder; only the
  // relative path that climbs out is refused below.
  auto still = MediaFile(call.Srv, "s1", "still");
  ASSERT_TRUE(still);
  EXPECT_EQ(still->path, "/abs/still.png");

  const std::vector<std::tuple<const char*, const char*, const char*>> failing = {
      {"s9", "plate", "no shot s9"},
      {"s2", "plate", "s2 has no plate"},
      {"s1", "proxy", "s1 has no proxy inside the project folder"},
  };
  for (auto [id, key, msg] : failing) {
    auto r = MediaFile(call.Srv, id, key);
    ASSERT_FALSE(r) << id << " " << key;
    EXPECT_EQ(r.error().message(), msg);
  }
}

TEST(OpCallHelpers, SecsAndCleanWords) {
  EXPECT_EQ(Secs(-2), "0.000000");
  EXPECT_EQ(Secs(1.5), "1.500000");
  EXPECT_EQ(Secs(12.3456789), "12.345679");

  // The first spelling wins, so "Anna" stays and "anna" goes.
  EXPECT_EQ(CleanWords({"  Anna ", "anna", "A", "Default", "agent", "Bo"}),
            (std::vector<std::string>{"Anna", "Bo"}));
  // Case folds beyond ASCII, and length counts characters, not bytes.
  EXPECT_EQ(CleanWords({"Élodie", "éLODIE", "É", "\t"}), (std::vector<std::string>{"Élodie"}));
}

TEST(EditResultJSON, KeysInOrderWithTheirOmissions) {
  EditResult plain;
  plain.revision = 4;
  plain.length = 120;
  // "changed" is written even when null, while the other unset members disappear.
  EXPECT_EQ(jsonform::toJSON(plain), R"({"status":"ok","revision":4,"length":120,"changed":null})");
  EXPECT_EQ(toJSON(plain), json::parse(jsonform::toJSON(plain)));

  EditResult full = plain;
  full.dry_run = true;
  full.changed = json{{"summary", "no change"}};
  // An optional that holds a default value still counts as set, so the key is written.
  full.checks = engine::Checks{};
  full.proposal = json{{"id", "p1"}, {"name", "Draft"}, {"batches", 1}};
  full.commands = std::vector<engine::Op>{insertOp(0, 10)};
  full.into = "p2";
  full.over = engine::Proposal{};
  const json j = toJSON(full);
  std::vector<std::string> order;
  const std::string text = jsonform::toJSON(full);
  for (const char* key : {"status", "revision", "length", "dry_run", "changed", "checks",
                          "proposal", "commands", "into", "over"}) {
    EXPECT_TRUE(j.contains(key)) << key;
    order.push_back(key);
  }
  // Starting at 0 works because the text opens with a brace, which puts the first key at position
  // 1.
  size_t last = 0;
  for (const std::string& key : order) {
    const size_t at = text.find("\"" + key + "\":");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  EXPECT_EQ(j["checks"]["new"], json::array());
  EXPECT_EQ(j["commands"][0]["op"], "insert");
}

}  // namespace
}  // namespace tulvo::server
