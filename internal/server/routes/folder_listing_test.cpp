/*
 * Checks the folder listing from the inside out: first the rules that sort file names into kinds,
 * then ReadFolder on real temporary folders, and last the same listing over HTTP through the route
 * table. The Folder fixture builds one folder with entries that should appear and entries that
 * should not, and its tests compare whole lists of names, so an entry too many fails as surely as
 * one missing. Some expectations compare exact JSON, which fixes the order of fields and which of
 * them are left out.
 */
#include "internal/server/routes/folder_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "internal/testdir/unprivileged.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {
namespace {

namespace fs = std::filesystem;
using testdir::TempDir;

// Creates the file or empties an existing one, then writes the given number of bytes, so a test
// can recognise a file by its size.
void touch(const std::string& path, std::size_t bytes = 0) {
  std::ofstream(path) << std::string(bytes, 'x');
}

std::vector<std::string> names(const FolderListing& l) {
  std::vector<std::string> out;
  for (auto& e : l.entries) out.push_back(e.name);
  return out;
}

// The pointer leads into the listing and is good only as long as that lives; a name that isn't
// listed gives null.
const FolderEntry* row(const FolderListing& l, const std::string& name) {
  for (auto& e : l.entries)
    if (e.name == name) return &e;
  return nullptr;
}

TEST(FileKinds, MediaTimelineLutAndFontNames) {
  struct Case {
    const char* name;
    // Rows for names that are neither a LUT nor a font leave the last two flags at false.
    bool media, timeline, lut = false, font = false;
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
      {"look.cube", false, false, true},
      {"/luts/Warm.3DL", false, false, true},
      {"look.cube.txt", false, false},
      {"cube", false, false},
      {"looks.cube/readme", false, false},
      {"Face.TTF", false, false, false, true},
      {"face.otf", false, false, false, true},
      {"set.ttc", false, false, false, true},
      {"set.OTC", false, false, false, true},
      {"web.woff2", false, false},
  };
  // Every name is put to all four rules, so a name that slipped into a second kind would show. The
  // cases with a folder called films.mov or looks.cube show that only the last part of a path
  // counts, whichever slash divides it, and "edl" and "cube" that an extension needs its dot.
  for (auto& c : cases) {
    EXPECT_EQ(project::MediaFile(c.name), c.media) << c.name;
    EXPECT_EQ(interchange::TimelineFile(c.name), c.timeline) << c.name;
    EXPECT_EQ(project::IsLutFile(c.name), c.lut) << c.name;
    EXPECT_EQ(project::IsFontFile(c.name), c.font) << c.name;
  }
}

TEST(FileKinds, ParsesTheKindsAskedFor) {
  struct {
    const char* list;
    bool lut, font;
  } cases[] = {
      {"", false, false},       {"lut", true, false},       {"font", false, true},
      {"font,lut", true, true}, {"lut,,lut,", true, false},
  };
  for (auto& c : cases) {
    auto kinds = ParseKinds(c.list);
    ASSERT_TRUE(kinds) << c.list << ": " << kinds.error().message();
    EXPECT_EQ(kinds->lut, c.lut) << c.list;
    EXPECT_EQ(kinds->font, c.font) << c.list;
  }
  // Kinds are matched letter for letter: capitals, a leading space and the built-in kind "media"
  // are all refused, and one bad item spoils a list that starts with a good one.
  for (const char* bad : {"media", "LUT", "lut,fonts", " lut"}) {
    auto kinds = ParseKinds(bad);
    ASSERT_FALSE(kinds) << bad;
    EXPECT_EQ(kinds.error().kind(), errs::Kind::invalid) << bad;
  }
  // The message names the item at fault, not the whole list.
  EXPECT_EQ(ParseKinds("lut,films").error().message(), "no file kind \"films\": lut or font");
}

// A folder with one of every kind of entry the picker meets.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has a media extension, so only its leading dot keeps it out of the listing.
    touch(dir / ".hidden.mov");
    fs::create_directory(dir / ".cache");
    // The target is never created, so examining the entry through the link fails and it gets no
    // row.
    fs::create_symlink(dir / "gone.mov", dir / "broken.mov");
    fs::create_directories(other.path + "/Elsewhere");
    fs::create_directory_symlink(other / "Elsewhere", dir / "linked");
    fs::create_directory(dir / "Show");
    touch(dir / "Show/project.tulvo");
    fs::create_directory(dir / "plain");
    // A folder with a media file's name must still be listed as a folder.
    fs::create_directory(dir / "x.mov");
    touch(dir / "project.tulvo", 12);
    // Differs from the real project file only in case, which needs a file system that tells the
    // two apart, as do Clip.mov and clip.mov below.
    touch(dir / "PROJECT.TULVO");
    touch(dir / "B.MOV", 3);
    touch(dir / "a.wav", 5);
    touch(dir / "clip.mov", 1);
    touch(dir / "Clip.mov", 2);
    touch(dir / "Cut.FCPXML", 4);
    touch(dir / "notes.txt");
    touch(dir / "noext");
    touch(dir / "look.CUBE", 6);
    touch(dir / "warm.3dl");
    touch(dir / "Face.ttf", 8);
    touch(dir / "set.otc");
    touch(dir / "web.woff2");
    // Lies outside the listed folder, so the row for link.mp4 can get its 7 bytes only by
    // following the link.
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

  // The exact text shows that a folder's row leaves out kind and size, while a file's row leaves
  // out project but still sends dir as false.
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

TEST_F(Folder, ListsLutsAndFontsOnlyWhenAsked) {
  struct {
    ExtraKinds extra;
    std::vector<std::string> files;
  } cases[] = {
      {{.lut = true}, {"look.CUBE", "warm.3dl"}},
      {{.font = true}, {"Face.ttf", "set.otc"}},
      {{.lut = true, .font = true}, {"Face.ttf", "look.CUBE", "set.otc", "warm.3dl"}},
  };
  // The files listed whatever kinds are asked for; each case adds its own to these.
  const std::vector<std::string> plain = {"a.wav",      "B.MOV",    "Clip.mov",     "clip.mov",
                                          "Cut.FCPXML", "link.mp4", "project.tulvo"};
  for (const auto& c : cases) {
    auto l = ReadFolder(dir.path, "", c.extra);
    ASSERT_TRUE(l) << l.error().message();
    std::vector<std::string> want = {"linked", "plain", "Show", "x.mov"};
    std::vector<std::string> files = plain;
    files.insert(files.end(), c.files.begin(), c.files.end());
    // Puts the extra files where the listing should have them. The sort must be stable, because
    // Clip.mov and clip.mov compare as equal and have to keep the order they have in plain.
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
      return textfmt::Lower(a) < textfmt::Lower(b);
    });
    want.insert(want.end(), files.begin(), files.end());
    EXPECT_EQ(names(*l), want);
  }
  auto l = ReadFolder(dir.path, "", {.lut = true, .font = true});
  ASSERT_TRUE(l);
  EXPECT_EQ(jsonform::toJSON(*row(*l, "look.CUBE")), R"({"name":"look.CUBE","path":")" +
                                                         (dir / "look.CUBE") +
                                                         R"(","dir":false,"kind":"lut","size":6})");
  EXPECT_EQ(row(*l, "Face.ttf")->kind, "font");
  EXPECT_EQ(row(*l, "Face.ttf")->size, 8);
}

TEST_F(Folder, CleansThePathAndRootsHaveNoParent) {
  // The path is resolved as text: "plain/./../Show/" steps into plain, out again and into Show,
  // and loses its trailing slash.
  auto l = ReadFolder(dir.path + "/plain/./../Show/", "");
  ASSERT_TRUE(l) << l.error().message();
  EXPECT_EQ(l->path, dir / "Show");
  EXPECT_EQ(l->parent, dir.path);
  ASSERT_EQ(names(*l), std::vector<std::string>{"project.tulvo"});

  auto empty = ReadFolder(dir / "plain", "");
  ASSERT_TRUE(empty);
  // A folder without entries sends an empty array, and read_only is left out because the folder
  // can be written.
  EXPECT_EQ(jsonform::toJSON(*empty), R"({"path":")" + (dir / "plain") + R"(","parent":")" +
                                          dir.path + R"(","home":"","entries":[]})");

  // Doubled slashes shrink to the root, where there is nothing further up to offer.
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

  // A tilde is not expanded, so "~/films" is refused like any other relative path.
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
  // The text joins the operation, the path and the system's own words; the route test below
  // expects the same text in its reply.
  EXPECT_EQ(missing.error().message(), "open " + (dir / "gone") + ": No such file or directory");
  EXPECT_FALSE(ReadFolder(dir / "a.wav", "")) << "a file is no folder";
}

TEST(ReadFolder, SaysWhenTheEditorMayNotMakeFilesInTheFolder) {
  TempDir dir;
  // Others need read and search permission here, or the folders made below might be out of reach
  // for the unprivileged check.
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir / "open");
  fs::permissions(dir / "open", fs::perms::all);
  fs::create_directory(dir / "locked");
  // Others may list this folder but have no write bit, which is the case that should come out as
  // read-only.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  // Root passes a write check whatever the mode bits say, so the listing has to run without
  // privileges. The function hands back its first failure as text, and the expectation is made on
  // that text outside.
  const std::string said = testdir::Unprivileged([&]() -> std::string {
    auto open = ReadFolder(dir / "open", "");
    auto locked = ReadFolder(dir / "locked", "");
    if (!open || !locked) return "a folder did not list";
    if (open->read_only) return "a folder anyone may write is read-only";
    // Looked for in the JSON and not just in the field, since read_only is sent only when it is
    // true.
    if (jsonform::toJSON(*locked).find(R"(,"read_only":true})") == std::string::npos)
      return "the locked folder is not sent read-only: " + jsonform::toJSON(*locked);
    return "";
  });
  EXPECT_EQ(said, "");
}

TEST(FolderRoute, AnswersThroughTheRouteTableWithoutAProject) {
  TempDir dir;
  fs::create_directory(dir / "My Films");
  touch(dir / "My Films/a.mov", 2);
  Host h;
  // A project with neither id nor engine, as when none is open.
  Proj none;
  Server s{&h, &none};
  Mux mux;
  routes(s, mux, "");
  testing::Served srv([&](Response& res, Request& req) { mux.Serve(res, req); });

  // Shows that the route table really sees no project, so the 200 that follows proves that the
  // listing does not depend on one.
  EXPECT_EQ(srv.Get("/api/project").result_int(), 409) << "no project is open";
  auto ok = srv.Get("/api/fs?path=" + dir.path + "/My%20Films");
  ASSERT_EQ(ok.result_int(), 200) << ok.body();
  EXPECT_EQ(testing::Field(ok, "Content-Type"), "application/json");
  // The reply is the listing's JSON plus a newline. Its home comes from UserHome in this same
  // process, so the test holds for any account.
  EXPECT_EQ(ok.body(), R"({"path":")" + (dir / "My Films") + R"(","parent":")" + dir.path +
                           R"(","home":")" + UserHome() +
                           R"(","entries":[{"name":"a.mov","path":")" + (dir / "My Films/a.mov") +
                           R"(","dir":false,"kind":"media","size":2}]})" + "\n");

  touch(dir / "My Films/look.cube", 3);
  auto luts = srv.Get("/api/fs?path=" + dir.path + "/My%20Films&kinds=lut");
  ASSERT_EQ(luts.result_int(), 200) << luts.body();
  EXPECT_NE(luts.body().find(R"("name":"look.cube","path":")" + (dir / "My Films/look.cube") +
                             R"(","dir":false,"kind":"lut","size":3})"),
            std::string::npos)
      << luts.body();
  // Asked again with the LUT now in the folder, the route must give the very same body as before
  // it was there.
  EXPECT_EQ(srv.Get("/api/fs?path=" + dir.path + "/My%20Films").body(), ok.body())
      << "without the kind no LUT is listed";
  // The known kind in the list does not save the request; nothing is listed.
  auto kind = srv.Get("/api/fs?path=" + dir.path + "&kinds=lut,films");
  EXPECT_EQ(kind.result_int(), 400);
  EXPECT_EQ(kind.body(), R"({"error":"no file kind \"films\": lut or font"})"
                         "\n");

  auto rel = srv.Get("/api/fs?path=films");
  EXPECT_EQ(rel.result_int(), 400);
  EXPECT_EQ(rel.body(), "{\"error\":\"a full path\"}\n");
  // A folder that is not there answers 404, unlike the malformed requests above.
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
