/*
 * Checks the small conversions of interchange: time code, source in points, timeline and reel
 * names, the blend mode table, the download header and file URLs. Most tests walk a table of
 * inputs with the wanted result and print the input on a failure, so that one bad row is told from
 * the others. The tests share no state, and the one for stored paths brings its own resolver.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/interchange/download.h"
#include "internal/interchange/fcp_blend.h"
#include "internal/interchange/file_url.h"
#include "internal/interchange/names.h"
#include "internal/interchange/timecode.h"

namespace tulvo::interchange {
namespace {

// 86399 is one frame short of 3600 * 24, so the minutes, seconds and frames all stand at their
// highest. 9000000 / 25 is 360000 seconds, which shows that the hours go on past two digits.
TEST(TC, CountsNonDropFrames) {
  struct Case {
    int64_t frames, rate;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{
           {0, 30, "00:00:00:00"},
           {-5, 30, "00:00:00:00"},
           {90000, 25, "01:00:00:00"},
           {86399, 24, "00:59:59:23"},
           {360000, 25, "04:00:00:00"},
           {9000000, 25, "100:00:00:00"},
           {61, 0, "00:01:01:00"},  // a rate below 1 counts as 1
           {61, -3, "00:01:01:00"},
       })
    EXPECT_EQ(TC(c.frames, c.rate), c.want) << c.frames << "@" << c.rate;
}

TEST(SourceIn, TimeCodeLessTheSourceStartAtTheTimelineRate) {
  struct Case {
    int64_t tc, nominal;
    double start, src, timeline, want;
  };
  // The start is taken off in source frames before the rates are converted: 90250 - 3600 * 25 =
  // 250, which a timeline at 50 doubles to 500. At 23.976 an hour is about 86313.7 frames, rounded
  // to 86314, and 86640 - 86314 = 326. A code of 180500 counted at 50 is first halved to 90250.
  for (const Case& c : std::vector<Case>{
           {90250, 25, 3600, 25, 25, 250},
           {90250, 25, 3600, 25, 50, 500},
           {86640, 24, 3600, 23.976, 23.976, 326},  // whole rate 24: the code stays
           {86640, 24, 3600, 0, 24, 240},           // no source rate: the timeline's
           {180500, 50, 3600, 25, 25, 250},         // counted again at the whole rate
       })
    EXPECT_DOUBLE_EQ(SourceIn(c.tc, c.nominal, c.start, c.src, c.timeline), c.want) << c.tc;
}

TEST(TimelineFile, ByTheLastExtension) {
  for (const char* yes : {"CUT.FCPXML", "a.b.otio", "/x/y/cut.edl", "C:\\cuts\\cut.XML"})
    EXPECT_TRUE(TimelineFile(yes)) << yes;
  // A dot counts only in the last path element, after either kind of slash, and a bare "otio" has
  // no extension at all.
  for (const char* no :
       {"take.aaf", "notes.txt", "cut.", "cut.otio/readme", "cut.otio\\readme", "otio"})
    EXPECT_FALSE(TimelineFile(no)) << no;
}

TEST(FreeName, TheNameTheFileOrTheFirstFreeNumber) {
  auto tl = [](std::string name) {
    auto t = std::make_shared<engine::Timeline>();
    t->name = std::move(name);
    return std::shared_ptr<const engine::Timeline>(t);
  };
  // Names clash without regard to case: "Cut" blocks "CUT", and "cut 2" pushes the free number for
  // "cut" on to 3.
  const std::vector<std::shared_ptr<const engine::Timeline>> all{tl("Cut"), tl("cut 2"),
                                                                 tl("Edit")};
  EXPECT_EQ(FreeName(all, "Rough", "file"), "Rough");
  EXPECT_EQ(FreeName(all, "CUT", "Reel one"), "Reel one");
  EXPECT_EQ(FreeName(all, "cut", ""), "cut 3");
  EXPECT_EQ(FreeName(all, "Edit", "EDIT"), "Edit 2");
  // An empty name is not free to take, and "Edit" is in use, so the number is put after the empty
  // name.
  EXPECT_EQ(FreeName(all, "", "Edit"), " 2");
}

TEST(ReelOf, EightOfTheNamesPlainCharacters) {
  // The last eight characters are kept, so INTERVIEW01MOV ends as IEW01MOV. Characters outside
  // plain ASCII are dropped, not replaced, and "café_crème" also loses what stands before its "_".
  for (auto [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"clip_A001C003_230101", "3_230101"},
           {"A_B", "A_B"},
           {"interview-01.mov", "IEW01MOV"},
           {"My Clip 2", "MYCLIP2"},
           {"_long_name_here", "AME_HERE"},  // a leading "_" keeps the text whole
           {"café_crème", "CRME"},
       })
    EXPECT_EQ(ReelOf(in), want) << in;
}

TEST(FCPBlend, TheModesThatHaveANumber) {
  EXPECT_EQ(FCPBlend().at("multiply"), 4);
  EXPECT_EQ(FCPBlend().at("difference"), 22);
  EXPECT_EQ(FCPBlend().size(), 10u);
  // A mode without a number is absent from the map, so at() would throw for it; look it up first.
  EXPECT_FALSE(FCPBlend().contains("color_dodge"));
}

TEST(Attach, NamesTheDownloadUnlessInline) {
  server::Response res;
  server::Request req;
  attach(res, req, "Cut · \"v2\"/final", "otio", "application/json");
  EXPECT_EQ(res[server::http::field::content_type], "application/json");
  // The quotes and the slash turn into "-" in both forms of the name. The "·" is two bytes in
  // UTF-8 but becomes a single "-" in the plain form, while filename* keeps it as %C2%B7.
  EXPECT_EQ(res[server::http::field::content_disposition],
            "attachment; filename=\"Cut - -v2--final.otio\"; "
            "filename*=UTF-8''Cut%20%C2%B7%20-v2--final.otio");
  server::Response inl;
  req.query = "inline=1";
  attach(inl, req, "Cut", "edl", "text/plain; charset=utf-8");
  EXPECT_EQ(inl[server::http::field::content_type], "text/plain; charset=utf-8");
  // An inline answer carries no disposition header at all, only its content type.
  EXPECT_EQ(inl.count(server::http::field::content_disposition), 0u);
}

TEST(FileURL, PathsBothWays) {
  struct Case {
    const char* path;
    const char* url;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\Media\\My clip.mov", "file:///C:/Media/My%20clip.mov"},
           {"\\\\nas\\share\\a.mov", "file://nas/share/a.mov"},
           {"/home/ed/Café #1?.mov", "file:///home/ed/Caf%C3%A9%20%231%3F.mov"},
           {"/a/b+c=d;e,f@g$h&i~.mov", "file:///a/b+c=d;e,f@g$h&i~.mov"},
       })
    EXPECT_EQ(FileURL(c.path), c.url) << c.path;

  // The system is an argument, so both styles of path are checked on whatever machine runs the
  // test. A host becomes a leading \\nas on Windows and //nas elsewhere, and localhost is dropped.
  EXPECT_EQ(FileOfOS("file:///C:/Media/My%20clip.mov", "windows"), "C:\\Media\\My clip.mov");
  EXPECT_EQ(FileOfOS("file://nas/share/a.mov", "windows"), "\\\\nas\\share\\a.mov");
  EXPECT_EQ(FileOfOS("D:\\cut\\a.mov", "windows"), "D:\\cut\\a.mov");
  EXPECT_EQ(FileOfOS("file:///home/ed/Caf%C3%A9%20%231%3F.mov", "linux"), "/home/ed/Café #1?.mov");
  EXPECT_EQ(FileOfOS("FILE://localhost/srv/a.mov", "linux"), "/srv/a.mov");
  EXPECT_EQ(FileOfOS("file://nas/share/a.mov", "linux"), "//nas/share/a.mov");
  // A bad escape leaves the whole text as it came instead of decoding part of it.
  EXPECT_EQ(FileOfOS("file:///a/%zz.mov", "linux"), "file:///a/%zz.mov");  // no URL
  EXPECT_EQ(FileOfOS("https://example.com/a.mov", "linux"), "https://example.com/a.mov");
  EXPECT_EQ(FileOfOS("/plain/a.mov", "linux"), "/plain/a.mov");
}

TEST(FileURL, StoredPathsResolvedInTheProject) {
  // Stands in for a project's resolver: absolute paths pass, those that climb out give an empty
  // path, and the rest land under /proj.
  FileOf file = [](std::string_view p) {
    if (p.starts_with("/")) return std::string(p);
    if (p.starts_with("..")) return std::string();
    return "/proj/" + std::string(p);
  };
  EXPECT_EQ(absURL(file, "media/a b.mov"), "file:///proj/media/a%20b.mov");
  EXPECT_EQ(absURL(file, "/abs/a.mov"), "file:///abs/a.mov");
  // This resolver would turn an empty path into "/proj/", so the empty result has to come from
  // absURL itself.
  EXPECT_EQ(absURL(file, ""), "");
  EXPECT_EQ(absURL(file, "../outside.mov"), "");
}

}  // namespace
}  // namespace tulvo::interchange
