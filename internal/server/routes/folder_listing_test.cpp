#include "internal/server/routes/folder_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/interchange/names.h"
#include "internal/project/media_names.h"
#include "internal/server/http/client_test.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/reply.h"
#include "internal/server/route_table_test.h"
#include "internal/testdir/testdir.h"

namespace tulvo::server {
namespace {

namespace fs = std::filesystem;
using testdir::TempDir;

void touch(const std::string& path, std::size_t bytes = 0) {
  std::ofstream(path) << std::string(bytes, 'x');
}

std::vector<std::string> names(const FolderListing& l) {
  std::vector<std::string> out;
  for (auto& e : l.entries) out.push_back(e.name);
  return out;
}

const FolderEntry* row(const FolderListing& l, const std::string& name) {
  for (auto& e : l.entries)
    if (e.name == name) return &e;
  return nullptr;
}

TEST(FileKinds, MediaAndTimelineNames) {
  struct Case {
    const char* name;
    bool media, timeline;
  } cases[] = {
      {"clip.mov", true, false},
      {"CLIP.MXF", true, false},
      {"Shot.Jpeg", true, false},
      {"/a/b/sound.FLAC", true, false},
      {"C:\\films\\a.mp4", true, false},
      {"take.mov.txt", false, false},
      {"noext", false, false},
      {"films.mov/readme", false, false},
      {"films.mov\\readme", false, false},
      {"cut.EDL", false, true},
      {"cut.FcpXml", false, true},
      {"cut.otio", false, true},
      {"cut.xml", false, true},
      {"cut.aaf", false, false},
      {"edl", false, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(project::MediaFile(c.name), c.media) << c.name;
    EXPECT_EQ(interchange::TimelineFile(c.name), c.timeline) << c.name;
  }
}

// A folder with one of every kind of entry the picker meets.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    touch(dir / ".hidden.mov");
    fs::create_directory(dir / ".cache");
    fs::create_symlink(dir / "gone.mov", dir / "broken.mov");
    fs::create_directories(other.path + "/Elsewhere");
    fs::create_directory_symlink(other / "Elsewhere", dir / "linked");
    fs::create_directory(dir / "Show");
    touch(dir / "Show/project.tulvo");
    fs::create_directory(dir / "plain");
    fs::create_directory(dir / "x.mov");
    touch(dir / "project.tulvo", 12);
    touch(dir / "PROJECT.TULVO");
    touch(dir / "B.MOV", 3);
    touch(dir / "a.wav", 5);
    touch(dir / "clip.mov", 1);
    touch(dir / "Clip.mov", 2);
    touch(dir / "Cut.FCPXML", 4);
    touch(dir / "notes.txt");
    touch(dir / "noext");
    touch(other / "far.mp4", 7);
    fs::create_symlink(other / "far.mp4", dir / "link.mp4");
  }
  TempDir dir, other;
};

TEST_F(Folder, ListsFoldersFirstThenUsableFilesByLowerCasedName) {
  auto l = ReadFolder(dir.path, "/home/someone");
  ASSERT_TRUE(l) << l.error().message();
  // Clip.mov and clip.mov fold to the same key and keep their byte order.
  ASSERT_EQ(names(*l), (std::vector<std::string>{"linked", "plain", "Show", "x.mov", "a.wav",
                                                 "B.MOV", "Clip.mov", "clip.mov", "Cut.FCPXML",
                                                 "link.mp4", "project.tulvo"}));
  EXPECT_EQ(l->path, dir.path);
  EXPECT_EQ(l->parent, fs::path(dir.path).parent_path().string());
  EXPECT_EQ(l->home, "/home/someone");

  EXPECT_EQ(jsonform::toJSON(*row(*l, "Show")),
            R"({"name":"Show","path":")" + (dir / "Show") + R"(","dir":true,"project":true})");
  EXPECT_EQ(jsonform::toJSON(*row(*l, "B.MOV")), R"({"name":"B.MOV","path":")" + (dir / "B.MOV") +
                                                     R"(","dir":false,"kind":"media","size":3})");
  EXPECT_FALSE(row(*l, "plain")->project);
  EXPECT_TRUE(row(*l, "linked")->dir) << "a link to a folder is a folder";
  EXPECT_EQ(row(*l, "x.mov")->kind, "") << "a folder has no kind whatever its name";
  EXPECT_EQ(row(*l, "project.tulvo")->kind, "project");
  EXPECT_EQ(row(*l, "project.tulvo")->size, 12);
  EXPECT_EQ(row(*l, "Cut.FCPXML")->kind, "timeline");
  EXPECT_EQ(row(*l, "link.mp4")->size, 7) << "a link's row tells its target's size";
}

TEST_F(Folder, CleansThePathAndRootsHaveNoParent) {
  auto l = ReadFolder(dir.path + "/plain/./../Show/", "");
  ASSERT_TRUE(l) << l.error().message();
  EXPECT_EQ(l->path, dir / "Show");
  EXPECT_EQ(l->parent, dir.path);
  ASSERT_EQ(names(*l), std::vector<std::string>{"project.tulvo"});

  auto empty = ReadFolder(dir / "plain", "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(jsonform::toJSON(*empty), R"({"path":")" + (dir / "plain") + R"(","parent":")" +
                                          dir.path + R"(","home":"","entries":[]})");

  auto root = ReadFolder("//", "");
  ASSERT_TRUE(root) << root.error().message();
  EXPECT_EQ(root->path, "/");
  EXPECT_EQ(root->parent, "");
}

TEST_F(Folder, EmptyPathListsHomeAndBadPathsFail) {
  auto home = ReadFolder("", dir / "Show");
  ASSERT_TRUE(home) << home.error().message();
  EXPECT_EQ(home->path, dir / "Show");
  EXPECT_EQ(home->home, dir / "Show");
  EXPECT_EQ(names(*home), std::vector<std::string>{"project.tulvo"});

  for (const char* rel : {"films", "./films", "~/films"}) {
    auto r = ReadFolder(rel, dir.path);
    ASSERT_FALSE(r) << rel;
    EXPECT_EQ(r.error().kind(), errs::Kind::invalid) << rel;
    EXPECT_EQ(r.error().message(), "a full path") << rel;
  }
  EXPECT_FALSE(ReadFolder("", "")) << "no home known is no full path";

  auto missing = ReadFolder(dir / "gone", "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), errs::Kind::notFound);
  EXPECT_EQ(missing.error().message(), "open " + (dir / "gone") + ": No such file or directory");
  EXPECT_FALSE(ReadFolder(dir / "a.wav", "")) << "a file is no folder";
}

TEST(FolderRoute, AnswersThroughTheRouteTableWithoutAProject) {
  TempDir dir;
  fs::create_directory(dir / "My Films");
  touch(dir / "My Films/a.mov", 2);
  Host h;
  Proj none;
  Server s{&h, &none};
  Mux mux;
  routes(s, mux, "");
  testing::Served srv([&](Response& res, Request& req) { mux.Serve(res, req); });

  EXPECT_EQ(srv.Get("/api/project").result_int(), 409) << "no project is open";
  auto ok = srv.Get("/api/fs?path=" + dir.path + "/My%20Films");
  ASSERT_EQ(ok.result_int(), 200) << ok.body();
  EXPECT_EQ(testing::Field(ok, "Content-Type"), "application/json");
  EXPECT_EQ(ok.body(), R"({"path":")" + (dir / "My Films") + R"(","parent":")" + dir.path +
                           R"(","home":")" + UserHome() +
                           R"(","entries":[{"name":"a.mov","path":")" + (dir / "My Films/a.mov") +
                           R"(","dir":false,"kind":"media","size":2}]})" + "\n");

  auto rel = srv.Get("/api/fs?path=films");
  EXPECT_EQ(rel.result_int(), 400);
  EXPECT_EQ(rel.body(), "{\"error\":\"a full path\"}\n");
  auto missing = srv.Get("/api/fs?path=" + dir.path + "/gone");
  EXPECT_EQ(missing.result_int(), 404);
  EXPECT_EQ(missing.body(),
            R"({"error":"open )" + (dir / "gone") + R"(: No such file or directory"})" + "\n");

  // The system would stop at the NUL and list or open the folder before it.
  auto cut = srv.Get("/api/fs?path=" + dir.path + "/My%20Films%00/etc");
  EXPECT_EQ(cut.result_int(), 400);
  EXPECT_EQ(cut.body(), "{\"error\":\"a path can't hold a NUL byte\"}\n");
  auto open = testing::Send(srv.Port(), http::verb::post, "/api/projects/open", {},
                            R"({"path":")" + dir.path + R"(/My Films\u0000/etc"})");
  EXPECT_EQ(open.result_int(), 400);
  EXPECT_EQ(open.body(), "{\"error\":\"a path can't hold a NUL byte\"}\n");
}

}  // namespace
}  // namespace tulvo::server
