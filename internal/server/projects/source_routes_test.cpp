// Taking sources out and putting them back through the project's own route
// table on a loopback port, over a real project folder.
#include "internal/server/projects/source_routes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/server/host/mode.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"

namespace tulvo::projects {
namespace {

using nlohmann::json;
using server::testing::HostFixture;

// Each source has 200 frames, enough for the 50-frame clips the fixture cuts from it.
engine::Source sourceOf(std::string id, std::string name) {
  engine::Source s;
  s.id = std::move(id);
  s.name = std::move(name);
  s.frames = 200;
  s.fps = 25;
  s.media.push_back(engine::Media{.key = "v1", .kind = "video"});
  return s;
}

// Places 50 frames of src at frame at on V1.
engine::Op overwrite(std::string src, int64_t at) {
  engine::Op o;
  o.op = "overwrite";
  o.src = std::move(src);
  o.at = at;
  o.len = 50;
  o.v = "V1";
  o.a = "-";
  return o;
}

struct Answer {
  int status = 0;
  json body;
};

// s1 "interview" twice on V1 with s2 "broll" between; s3 "song" unused.
// All three are listed in the bin "Footage".
struct SourceRoutes : HostFixture {
  // SetUp fills these in order: the project, its engine, the id of the one timeline, then the
  // server that routes into the project.
  std::shared_ptr<server::Proj> p;
  std::shared_ptr<engine::Engine> e;
  std::string tl;
  std::unique_ptr<server::testing::Served> srv;

  // The record is written to disk before the project is opened, so the tests run against state
  // loaded from a real folder. The server comes last because its handler uses p.
  void SetUp() override {
    HostFixture::SetUp();
    engine::Project record = server::testing::recordOf("p1", "Demo");
    record.sources = {sourceOf("s1", "interview"), sourceOf("s2", "broll"), sourceOf("s3", "song")};
    record.bins = {engine::Bin{.id = "b1", .name = "Footage", .sources = {"s1", "s2", "s3"}}};
    server::testing::writeProject(tmp / "demo", record);
    auto opened = server::openProjectForce(h, tmp / "demo", false);
    ASSERT_TRUE(opened) << opened.error().message();
    p = *opened;
    // Held as a shared pointer so tests can check engine state directly, beside what the HTTP
    // answers say.
    e = p->Eng.load();
    auto made = e->NewTimeline("Cut", "");
    ASSERT_TRUE(made) << made.error().message();
    tl = (*made)->id;
    engine::Request r;
    // The clips cover frames 0-50, 50-100 and 100-150 without gaps. All three go in with one
    // Apply, which is why the tests expect revision 1 as the starting point.
    r.ops = {overwrite("s1", 0), overwrite("s2", 50), overwrite("s1", 100)};
    auto landed = e->Apply(tl, r);
    ASSERT_TRUE(landed && landed->status == engine::Outcome::ok);
    // Pro is the starting mode, in which removed clips leave gaps; the lite test switches it
    // before posting.
    ASSERT_TRUE(server::SetMode(p->View, "pro"));
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { p->Mux.Serve(res, req); });
  }
  // The server goes first, since its handler reaches into this fixture, and the engine reference
  // is released before the base fixture is torn down.
  void TearDown() override {
    srv.reset();
    e.reset();
    HostFixture::TearDown();
  }

  // Parsing with exceptions off turns a body that isn't JSON into a discarded value, so a bad
  // answer fails a comparison instead of throwing.
  Answer post(const std::string& target, const std::string& body) {
    auto r = server::testing::Send(srv->Port(), server::http::verb::post, target, {}, body);
    return {static_cast<int>(r.result_int()), json::parse(r.body(), nullptr, false)};
  }
  // Lists the clips as "source@start", for example "s2@50", so one comparison checks both order
  // and position.
  std::vector<std::string> cut() {
    std::vector<std::string> out;
    for (const engine::Clip& c : e->Get(tl)->timeline->clips)
      out.push_back(fmt::format("{}@{}", c.src, c.at));
    return out;
  }
  bool has(const std::string& id) { return e->Src().find(id) != nullptr; }
};

TEST_F(SourceRoutes, SourcesInUseStayUnlessTheirClipsGoTooAndComeBackWithThem) {
  Answer refused = post("/api/sources/remove", R"({"ids":["s1"]})");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body, json({{"error", "2 clips on the timeline use it"}, {"used", 2}}));
  EXPECT_TRUE(has("s1"));
  // The refusal must not have touched the timeline: its revision is still that of the fixture's
  // single Apply.
  EXPECT_EQ(e->Rev(tl), 1);

  Answer taken = post("/api/sources/remove", R"({"ids":["s1"],"clips":true})");
  ASSERT_EQ(taken.status, 200) << taken.body.dump();
  // The nested braces build an object with the timeline id as key and its count of removed clips
  // as value: s1's two clips, both on the one timeline.
  EXPECT_EQ(taken.body, json({{"clips", 2}, {"ok", true}, {"timelines", {{tl, 2}}}}));
  EXPECT_FALSE(has("s1"));
  EXPECT_EQ(cut(), std::vector<std::string>{"s2@50"});  // the pro app leaves the gaps
  EXPECT_EQ(e->History(tl, 0)->undo, "Remove interview");

  Answer back = post("/api/sources/restore", R"({"ids":["s1"],"clips":true})");
  ASSERT_EQ(back.status, 200) << back.body.dump();
  // Here the braces hold a single string, so timelines is an array of ids, unlike the object of
  // counts in the removal's answer.
  EXPECT_EQ(back.body, json({{"ok", true}, {"timelines", {tl}}}));
  EXPECT_TRUE(has("s1"));
  // Both clips of s1 return to their old starts, around s2, which never moved.
  EXPECT_EQ(cut(), (std::vector<std::string>{"s1@0", "s2@50", "s1@100"}));
}

TEST_F(SourceRoutes, UnusedSourcesGoAndComeBackWithoutClips) {
  Answer taken = post("/api/sources/remove", R"({"ids":["s3"]})");
  ASSERT_EQ(taken.status, 200) << taken.body.dump();
  EXPECT_EQ(taken.body, json({{"clips", 0}, {"ok", true}, {"timelines", json::object()}}));
  EXPECT_FALSE(has("s3"));
  // No clip used s3, so removing it makes no step on the timeline.
  EXPECT_EQ(e->Rev(tl), 1);

  Answer back = post("/api/sources/restore", R"({"ids":["s3"]})");
  ASSERT_EQ(back.status, 200) << back.body.dump();
  EXPECT_EQ(back.body, json({{"ok", true}, {"timelines", json::array()}}));
  // The source also has to return to its bin, in its former place in the list.
  EXPECT_EQ(e->Project()->bins[0].sources, (std::vector<std::string>{"s1", "s2", "s3"}));

  // An id that was never removed is a conflict, not a bad request: the body itself is well formed.
  Answer again = post("/api/sources/restore", R"({"ids":["s9"]})");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body["error"], "there is nothing of those to put back");
}

TEST_F(SourceRoutes, BodiesThatNameNoSourcesAreRefused) {
  // The bodies cover text that isn't JSON, a missing list, an empty list, a list without strings,
  // and JSON that isn't an object. All end up as no ids and must get the same answer from both
  // routes.
  for (const char* target : {"/api/sources/remove", "/api/sources/restore"})
    for (const char* body : {"not json", "{}", R"({"ids":[]})", R"({"ids":[1,true]})", "[]"}) {
      Answer a = post(target, body);
      EXPECT_EQ(a.status, 400) << target << " " << body;
      EXPECT_EQ(a.body, json({{"error", "name the sources"}})) << target << " " << body;
    }
}

TEST_F(SourceRoutes, TheLiteAppClosesTheGapsOnV1AndSeveralSourcesMakeOneMediaStep) {
  ASSERT_TRUE(server::SetMode(p->View, "lite"));
  Answer taken = post("/api/sources/remove", R"({"ids":["s2","s3"],"clips":true})");
  ASSERT_EQ(taken.status, 200) << taken.body.dump();
  // Two sources go but one clip does: s3 was never on the timeline.
  EXPECT_EQ(taken.body["clips"], 1);
  // With frames 50-100 taken out, the second s1 clip moves from 100 to 50.
  EXPECT_EQ(cut(), (std::vector<std::string>{"s1@0", "s1@50"}));
  // The label names a source when one id is sent; with two it stays general.
  EXPECT_EQ(e->History(tl, 0)->undo, "Remove media");
}

// Stand-ins for the desktop's programs on PATH: each notes its arguments,
// one a line, in <name>.args beside it. PATH is put back afterwards.
struct FakeDesktop {
  std::string bin;
  std::string oldPath = std::getenv("PATH");

  FakeDesktop(const std::string& folder, std::initializer_list<const char*> programs)
      : bin(folder) {
    std::filesystem::create_directories(bin);
    for (const char* name : programs) {
      const std::string path = bin + "/" + name;
      // The script appends, so a second start would add lines and show up in an exact comparison.
      // $0 puts the notes beside the script, and quoting "$@" keeps an argument with spaces on one
      // line.
      std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n";
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ::setenv("PATH", bin.c_str(), 1);
  }
  ~FakeDesktop() { ::setenv("PATH", oldPath.c_str(), 1); }

  // What the program was started with, once it has written it down; the
  // programs are detached, so they may end after the answer.
  std::string args(const std::string& name, const std::string& until) {
    const std::string path = bin + "/" + name + ".args";
    // Up to 500 reads 10 ms apart, so a program that never runs costs about five seconds and then
    // yields an empty string.
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(path);
      std::stringstream ss;
      ss << in.rdbuf();
      // Waiting for a given text, rather than for the file to exist, avoids returning a
      // half-written one.
      if (ss.str().find(until) != std::string::npos) return ss.str();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
};

TEST_F(SourceRoutes, OpenStartsTheDesktopsProgramWithTheResolvedFileAsOneArgument) {
  const std::string media = tmp / "demo/Media";
  std::filesystem::create_directories(media);
  // Quotes, spaces, a semicolon and a command substitution in the name would break or run
  // something if the path ever went through a shell.
  const std::string film = media + "/it's \"a\" $(touch x); b.mov";
  std::ofstream(film) << "bytes";
  std::ofstream(tmp / "demo/notes.txt") << "text";
  std::filesystem::create_symlink(film, tmp / "link.mov");
  FakeDesktop desk(tmp / "bin", {"xdg-open"});

  Answer opened = post("/api/open", json({{"path", tmp / "link.mov"}}).dump());
  ASSERT_EQ(opened.status, 200) << opened.body.dump();
  EXPECT_EQ(opened.body, json({{"path", tmp / "link.mov"}}));
  const std::string resolved = std::filesystem::canonical(film).string();
  // The trailing newline marks the argument as completely written, and equality shows that the
  // program got this one argument and nothing else.
  EXPECT_EQ(desk.args("xdg-open", resolved + "\n"), resolved + "\n");

  const std::string notOpenable =
      "only a project's pictures, films and sounds, and renders, open here: show anything else "
      "with reveal";
  struct Case {
    std::string body, error;
  };
  // The first case exists but isn't media, so it fails in MayOpen; the others fail earlier, while
  // the path is read from the body, and so get the other message.
  const Case cases[] = {
      {json({{"path", tmp / "demo/notes.txt"}}).dump(), notOpenable},
      {json({{"path", "demo/Media/b.mov"}}).dump(), "no such file"},
      {json({{"path", tmp / "demo/gone.mov"}}).dump(), "no such file"},
      {R"({"path":7})", "no such file"},
      {"not json", "no such file"},
  };
  for (const Case& c : cases) {
    Answer a = post("/api/open", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.body, json({{"error", c.error}})) << c.body;
  }
}

TEST_F(SourceRoutes, RevealShowsAnyFileToTheFileManager) {
  std::ofstream(tmp / "notes, draft.txt") << "text";
  // dbus-send answers yes for the file manager, then is asked to show it.
  FakeDesktop desk(tmp / "bin", {"dbus-send"});
  Answer shown = post("/api/reveal", json({{"path", tmp / "notes, draft.txt"}}).dump());
  ASSERT_EQ(shown.status, 200) << shown.body.dump();
  EXPECT_EQ(shown.body, json({{"path", tmp / "notes, draft.txt"}, {"shown", true}}));
  // The comma and the space must arrive percent-encoded.
  EXPECT_NE(desk.args("dbus-send", "notes%2C%20draft.txt"), "");

  Answer missing = post("/api/reveal", json({{"path", tmp / "gone.txt"}}).dump());
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, json({{"error", "no such file"}}));
}

TEST_F(SourceRoutes, RevealWithNothingToShowTheFileAnswersThatItWasNotShown) {
  std::ofstream(tmp / "cut.mp4") << "film";
  // No file manager answers on the bus and no display is there to open a
  // folder on: a browser's page on a machine without a desktop.
  FakeDesktop desk(tmp / "bin", {"xdg-open"});
  // Remembers whether each variable was set at all, since an unset one must stay unset afterwards.
  std::vector<std::pair<const char*, std::optional<std::string>>> displays;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* was = std::getenv(name);
    displays.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
    ::unsetenv(name);
  }
  Answer a = post("/api/reveal", json({{"path", tmp / "cut.mp4"}}).dump());
  // Restored before the assertions, because a failing ASSERT leaves the test at once and later
  // tests would run without a display setting.
  for (const auto& [name, was] : displays)
    if (was) ::setenv(name, was->c_str(), 1);
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body, json({{"path", tmp / "cut.mp4"}, {"shown", false}}));
  EXPECT_FALSE(std::filesystem::exists(tmp / "bin/xdg-open.args")) << "nothing was started";
}

TEST_F(SourceRoutes, AProgramThatCannotStartIsA500) {
  // A media name inside the project folder passes the checks, so the request gets as far as
  // starting a program.
  const std::string film = tmp / "demo/a.mov";
  std::ofstream(film) << "bytes";
  // PATH points at an empty folder, so there is no opener to find.
  FakeDesktop desk(tmp / "empty", {});
  Answer a = post("/api/open", json({{"path", film}}).dump());
  EXPECT_EQ(a.status, 500);
  EXPECT_TRUE(a.body["error"].get<std::string>().starts_with("couldn't open the file: "))
      << a.body.dump();
}

}  // namespace
}  // namespace tulvo::projects
