// The download routes over the real server on loopback: the file names
// they give, inline answers, and which timeline a proposal shows.
#include "internal/server/exchange/downloads.h"

#include <gtest/gtest.h>

#include "internal/jsonform/record.h"
#include "internal/server/exchange/export_fixture_test.h"

namespace tulvo::exchange {
namespace {

using nlohmann::json;
using server::testing::Field;
using server::testing::Reply;
using testing::Exports;

TEST_F(Exports, DownloadsNameTheirFilesInAsciiAndUtf8UnlessInline) {
  // The name has two characters outside ASCII. In the plain file name é becomes an underscore and
  // the middle dot a hyphen; the second form percent-encodes their UTF-8 bytes, C3 A9 and C2 B7,
  // and each space as %20.
  name("Café · final");
  struct Case {
    std::string what, type, ascii, utf8;
  } cases[] = {
      {"otio", "application/json", "Caf_ - final.otio", "Caf%C3%A9%20%C2%B7%20final.otio"},
      {"fcpxml", "application/xml", "Caf_ - final.fcpxml", "Caf%C3%A9%20%C2%B7%20final.fcpxml"},
      {"edl", "text/plain; charset=utf-8", "Caf_ - final.edl", "Caf%C3%A9%20%C2%B7%20final.edl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = download(c.what);
    ASSERT_EQ(r.result_int(), 200) << r.body();
    EXPECT_EQ(Field(r, "Content-Type"), c.type);
    EXPECT_EQ(Field(r, "Content-Disposition"),
              "attachment; filename=\"" + c.ascii + "\"; filename*=UTF-8''" + c.utf8);
    // Asking inline drops the file name header and nothing else: type and bytes must match the
    // attachment's.
    Reply shown = download(c.what, "?inline=1");
    EXPECT_EQ(shown.result_int(), 200);
    EXPECT_EQ(Field(shown, "Content-Type"), c.type);
    EXPECT_EQ(Field(shown, "Content-Disposition"), "");
    EXPECT_EQ(shown.body(), r.body());
  }
  json doc = json::parse(download("otio", "?inline=1").body());
  EXPECT_EQ(doc["OTIO_SCHEMA"], "Timeline.1");
  EXPECT_EQ(doc["name"], "Café · final");
  // The title inside the EDL is upper-cased as well as reduced to ASCII, unlike the file name.
  const std::string edl = download("edl").body();
  EXPECT_TRUE(edl.starts_with("TITLE: CAF_ - FINAL\nFCM: NON-DROP FRAME\n\n001 ")) << edl;
  // The route lists what a track holds, and refuses a track it lacks as
  // the export does.
  Reply none = download("edl", "?track=V9");
  EXPECT_EQ(none.result_int(), 400);
  EXPECT_NE(none.body().find("no track V9"), std::string::npos) << none.body();
  EXPECT_TRUE(download("fcpxml").body().starts_with("<?xml"));

  for (const char* what : {"otio", "edl", "fcpxml"}) {
    // An id no timeline has gets the plain text answer from each route, not a JSON error.
    Reply r = send(server::http::verb::get, std::string("/api/timelines/nope/") + what);
    EXPECT_EQ(r.result_int(), 404) << what;
    EXPECT_EQ(r.body(), "404 page not found\n") << what;
  }
}

// Two timelines each get a proposal, and the first one's downloads are asked for with either id.
// Only its own proposal may add a clip.
TEST_F(Exports, TheOtioDownloadShowsOnlyThisTimelinesProposal) {
  auto other = e->NewTimeline("Other", "");
  ASSERT_TRUE(other);
  // Starts a proposal that inserts a clip at 50 with length 30. The fixture's clip runs from 0 to
  // 50, so on the first timeline the new one lands right behind it.
  auto proposal = [&](const std::string& timeline) {
    engine::Op op;
    EXPECT_TRUE(jsonform::fromJSON(Exports::insert(50, 30).dump(), op));
    auto p = e->Begin(timeline, "More", "agent", "r1", {op}, false, "");
    EXPECT_TRUE(p) << p.error().message();
    return p->id;
  };
  const std::string mine = proposal(tl), theirs = proposal((*other)->id);
  // Counts the clips over all tracks of the downloaded document. Other items in a track, whatever
  // their schema, add nothing.
  auto clips = [&](const std::string& query) {
    json doc = json::parse(download("otio", query).body());
    size_t n = 0;
    for (const json& track : doc["tracks"]["children"])
      for (const json& item : track["children"]) n += item["OTIO_SCHEMA"] == "Clip.2";
    return n;
  };
  // Beginning a proposal leaves the timeline itself alone, so the plain download still has one
  // clip while its own proposal shows two.
  EXPECT_EQ(clips(""), 1u);
  EXPECT_EQ(clips("?proposal=" + mine), 2u);
  EXPECT_EQ(clips("?proposal=" + theirs), 1u) << "another timeline's proposal shows this one";
  // The FCPXML and EDL always show the timeline itself.
  EXPECT_EQ(download("edl", "?proposal=" + mine).body(), download("edl").body());
}

}  // namespace
}  // namespace tulvo::exchange
