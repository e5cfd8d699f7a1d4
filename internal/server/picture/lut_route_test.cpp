// GET /api/lut through the host's project routing on a loopback port, over
// a real project folder with LUTs inside it and others beside it, some
// named by the project's grades; the colour tables and lists beside it.
#include "internal/server/picture/lut_route.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/colour/inputs.h"
#include "internal/colour/library.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"

namespace tulvo::picture {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Lattice (r, g, b) of the 2-point table holds (r, g, b) × 0.5 + 0.25.
const char* const kTwoPoint =
    "LUT_3D_SIZE 2\n0.25 0.25 0.25\n0.75 0.25 0.25\n0.25 0.75 0.25\n0.75 0.75 0.25\n"
    "0.25 0.25 0.75\n0.75 0.25 0.75\n0.25 0.75 0.75\n0.75 0.75 0.75\n";

// Rebuilds each float from its four bytes, lowest first, whatever the host's byte order. The bytes
// must be unsigned, or those from 0x80 up would be sign-extended. The top one is widened to
// uint32_t before the shift, because shifting it as an int could reach the sign bit. Up to three
// bytes left over at the end are dropped, so callers check the body's length themselves.
std::vector<float> floatsOf(const std::string& body) {
  std::vector<float> got(body.size() / 4);
  for (std::size_t i = 0; i < got.size(); ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(body.data() + 4 * i);
    const uint32_t bits = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
    std::memcpy(&got[i], &bits, 4);
  }
  return got;
}

// Each test gets a fresh project folder and server. Inside the project lie good and bad LUTs and
// two links, one staying inside and one leading out; outside.cube lies beside the folder.
struct LutRoute : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::unique_ptr<server::testing::Served> srv;
  std::string dir;

  void SetUp() override {
    // The base must be set up first: opening the project and the paths below rely on it.
    HostFixture::SetUp();
    p = open("demo", "p1", "Demo");
    ASSERT_TRUE(p);
    dir = tmp / "demo";
    fs::create_directories(dir + "/LUTs");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the server starts.
    std::ofstream(dir + "/LUTs/look.cube") << kTwoPoint;
    std::ofstream(dir + "/LUTs/bad.cube") << "LUT_3D_SIZE 2\n0 x 0\n";
    fs::create_directories(dir + "/grades");
    std::ofstream(dir + "/grades/warm.cube") << kTwoPoint;
    std::ofstream(tmp / "outside.cube") << kTwoPoint;
    // away.cube lies in the LUTs folder but leads outside the project, so a check of its path
    // alone would let it through. same.cube is a link as well, but its target stays inside and is
    // served.
    fs::create_symlink(tmp / "outside.cube", dir + "/LUTs/away.cube");
    fs::create_symlink(dir + "/LUTs/look.cube", dir + "/LUTs/same.cube");
    // The requests go through the project routing, not straight to the handler, so the route and
    // its open-project check are tested too.
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  }
  void TearDown() override {
    // The server's handler uses the fixture's h, so the server has to go before the base is torn
    // down.
    srv.reset();
    HostFixture::TearDown();
  }

  // The name is query-encoded, so full paths with slashes arrive whole.
  server::testing::Reply get(const std::string& name) {
    return server::testing::Send(srv->Port(), server::http::verb::get,
                                 "/api/lut?" + server::EncodeQuery({{"name", name}}));
  }
  // Takes a list of pairs, not a map, so a test can choose the order of the parameters and show
  // that it doesn't matter.
  server::testing::Reply colour(std::vector<std::pair<std::string, std::string>> query) {
    return server::testing::Send(srv->Port(), server::http::verb::get,
                                 "/api/colour?" + server::EncodeQuery(std::move(query)));
  }
};

TEST_F(LutRoute, AnswersTheProjectsLutsAsLittleEndianFloats) {
  for (const std::string name : {"look.cube", "same.cube"}) {
    auto r = get(name);
    ASSERT_EQ(r.result_int(), 200) << name << ": " << r.body();
    EXPECT_EQ(r["X-Size"], "2");
    EXPECT_EQ(r[server::http::field::content_type], "application/octet-stream");
    // Eight points of three floats make 96 bytes. The check stops the test before the indexing
    // below could run past a short body.
    ASSERT_EQ(r.body().size(), 2 * 2 * 2 * 3 * 4u);
    const std::vector<float> got = floatsOf(r.body());
    EXPECT_EQ(got[0], 0.25f);
    // Index 3 is the red of the second point, (1, 0, 0). With blue fastest it would still be 0.25.
    EXPECT_EQ(got[3], 0.75f);  // red fastest
    EXPECT_EQ((std::vector<float>(got.end() - 3, got.end())),
              (std::vector<float>{0.75f, 0.75f, 0.75f}));
  }
}

TEST_F(LutRoute, AnAbsoluteNameInsideTheProjectIsServed) {
  // warm.cube lies in the project but not in its LUTs folder, so only its full path reaches it.
  EXPECT_EQ(get(dir + "/grades/warm.cube").result_int(), 200);
}

TEST_F(LutRoute, RefusesBadNamesAndAnswersFilesOutsideTheProjectAsMissing) {
  // A name that can't be resolved is a 400; whatever fails after that is a 404. bad.cube lies in
  // the project, so its real fault is told. The path through "/../" begins with the project folder
  // but leaves it once cleaned.
  struct {
    std::string name;
    int status;
    std::string error;
  } cases[] = {
      {"a/b.cube", 400,
       "a LUT is named by its full path or by its name in the project's LUTs folder"},
      {"look.png", 400, "a LUT is a .cube or .3dl file"},
      {"x.cube", 404, "the LUT x.cube is not there"},
      {"bad.cube", 404, "the LUT bad.cube: a row isn't three numbers"},
      // Files elsewhere answer as a missing one does, whether or not they exist.
      {tmp / "outside.cube", 404, "the LUT outside.cube is not there"},
      {tmp / "nowhere.cube", 404, "the LUT nowhere.cube is not there"},
      {"away.cube", 404, "the LUT away.cube is not there"},
      {dir + "/../outside.cube", 404, "the LUT outside.cube is not there"},
  };
  for (const auto& c : cases) {
    auto r = get(c.name);
    EXPECT_EQ(r.result_int(), c.status) << c.name;
    // The false turns off exceptions, so a body that isn't JSON fails this comparison and the
    // remaining cases still run.
    EXPECT_EQ(json::parse(r.body(), nullptr, false), json({{"error", c.error}})) << c.name;
  }
}

TEST_F(LutRoute, AnswersALutOutsideTheProjectWhileAGradeNamesIt) {
  const std::string away = tmp / "away";
  fs::create_directories(away);
  // Every lattice point (0.5, 0.25, 1): distinct from the project's tables.
  std::string flat = "LUT_3D_SIZE 2\n";
  // Eight equal rows fill the 2-point table, so a body served from another file can't pass for
  // this one.
  for (int i = 0; i < 8; ++i) flat += "0.5 0.25 1\n";
  std::ofstream(away + "/teal.cube") << flat;
  std::ofstream(away + "/node.cube") << kTwoPoint;
  std::ofstream(away + "/broken.cube") << "LUT_3D_SIZE 2\n0 x 0\n";
  std::ofstream(away + "/other.cube") << kTwoPoint;

  // Makes a clip on track v1 with a grade of its own. An empty LUT name is allowed and counts as
  // naming none.
  const auto gradedBy = [](std::string id, std::string lut) {
    engine::Clip c;
    c.id = std::move(id);
    c.track = "v1";
    c.len = 5;
    engine::Grade g;
    g.lut = std::move(lut);
    c.grade = g;
    return c;
  };
  // The clip's own grade names no LUT, so node.cube can be found only through the clip's secondary
  // node.
  engine::Clip noded = gradedBy("b", "");
  engine::Secondary node;
  node.grade.lut = away + "/node.cube";
  noded.secondaries = jsonform::BoxedList<engine::Secondary>({node});
  engine::Timeline t;
  t.fps = 25;
  t.tracks.push_back({.id = "v1", .kind = "video"});
  // Named as the grade has it, the frame reading the cleaned path.
  t.clips = jsonform::SharedList<engine::Clip>({gradedBy("a", away + "/../away/teal.cube"), noded,
                                                gradedBy("c", away + "/broken.cube"),
                                                gradedBy("d", "away.cube")});
  const auto e = p->View.Engine();
  ASSERT_TRUE(e);
  // Asked before the timeline exists: the file is already there, so the 404 can come only from no
  // grade naming it.
  EXPECT_EQ(get(away + "/teal.cube").result_int(), 404) << "named by no grade yet";
  // The id is kept so that the timeline can be deleted at the end.
  const std::string tl = e->NewTimelineFrom("Graded", std::move(t))->id;

  auto teal = get(away + "/teal.cube");
  ASSERT_EQ(teal.result_int(), 200) << teal.body();
  EXPECT_EQ(teal["X-Size"], "2");
  EXPECT_EQ(floatsOf(teal.body()),
            (std::vector<float>{0.5f,  0.25f, 1.0f,  0.5f,  0.25f, 1.0f,  0.5f,  0.25f,
                                1.0f,  0.5f,  0.25f, 1.0f,  0.5f,  0.25f, 1.0f,  0.5f,
                                0.25f, 1.0f,  0.5f,  0.25f, 1.0f,  0.5f,  0.25f, 1.0f}));
  // broken.cube is named by a grade, so its parse error is told. other.cube exists but isn't
  // named, and gets the same kind of answer as gone.cube, which doesn't exist.
  struct {
    std::string name;
    int status;
    std::string error;
  } cases[] = {
      {away + "/node.cube", 200, ""},
      // A link in the LUTs folder to a file outside, named by its bare name.
      {"away.cube", 200, ""},
      {away + "/broken.cube", 404, "the LUT broken.cube: a row isn't three numbers"},
      {away + "/other.cube", 404, "the LUT other.cube is not there"},
      {away + "/gone.cube", 404, "the LUT gone.cube is not there"},
  };
  for (const auto& c : cases) {
    auto r = get(c.name);
    EXPECT_EQ(r.result_int(), c.status) << c.name << ": " << r.body();
    if (!c.error.empty()) {
      EXPECT_EQ(json::parse(r.body(), nullptr, false), json({{"error", c.error}})) << c.name;
    }
  }

  // Deleting the timeline takes away the grades that named the files, and the next request is
  // refused. The permission is worked out anew for each request, even for a table that has been
  // served before.
  ASSERT_TRUE(e->Delete(tl));
  EXPECT_EQ(get(away + "/teal.cube").result_int(), 404) << "no grade names it any more";
  EXPECT_EQ(get("away.cube").result_int(), 404);
}

TEST_F(LutRoute, BakesColourTransformsOnA33PointLattice) {
  using Maker = errs::Result<colour::TransformPtr> (*)(const std::string&);
  // Each case pairs a query with the library function it should lead to, so the served table is
  // compared with the transform itself and not with stored numbers. In the last two cases the
  // order in the query differs from the order of choice: view wins over an earlier back, and input
  // over an earlier view.
  struct {
    std::vector<std::pair<std::string, std::string>> query;
    Maker made;
    std::string name;
    double hi;
  } cases[] = {
      {{{"input", "arri_logc3"}}, colour::ToWorking, "arri_logc3", 1},
      {{{"view", "rec709"}}, colour::ToView, "rec709", 1.25},
      {{{"back", "srgb"}}, colour::FromView, "srgb", 1},
      // The first of the three that is given wins.
      {{{"input", ""}, {"back", "p3d65"}, {"view", "rec709"}}, colour::ToView, "rec709", 1.25},
      {{{"view", "rec2100_pq"}, {"input", "rec709"}}, colour::ToWorking, "rec709", 1},
  };
  for (const auto& c : cases) {
    const std::string what = server::EncodeQuery(c.query);
    auto r = colour(c.query);
    ASSERT_EQ(r.result_int(), 200) << what << ": " << r.body();
    EXPECT_EQ(r["X-Size"], "33") << what;
    EXPECT_EQ(r["X-Domain"], c.hi == 1 ? "0,1" : "0,1.25") << what;
    EXPECT_EQ(r[server::http::field::cache_control], "max-age=86400") << what;
    EXPECT_EQ(r[server::http::field::content_type], "application/octet-stream") << what;
    const std::vector<float> got = floatsOf(r.body());
    // 33³ points of three floats are 431244 bytes. Checked before the lattice is indexed below.
    ASSERT_EQ(r.body().size(), 33u * 33 * 33 * 3 * 4) << what;
    auto t = c.made(c.name);
    ASSERT_TRUE(t) << t.error().message();
    // Lattice points (r, g, b) with red fastest, over the domain.
    for (auto [ri, gi, bi] :
         {std::tuple{0, 0, 0}, std::tuple{1, 0, 0}, std::tuple{0, 1, 0}, std::tuple{13, 13, 13},
          std::tuple{32, 7, 20}, std::tuple{32, 32, 32}}) {
      // Turns a lattice index into its place in the domain: index 32 gives hi itself, and index 13
      // of a view gives 13 * 1.25 / 32, about 0.508.
      const auto at = [&](int k) { return float(k * c.hi / 32); };
      const colour::RGB want = (*t)->Apply(at(ri), at(gi), at(bi));
      // Point (32, 7, 20) begins at 3 * (32 + 33 * (7 + 33 * 20)) = 66129. Points with three
      // different indices catch swapped axes, which the grey ones can't.
      const size_t i = 3 * size_t(ri + 33 * (gi + 33 * bi));
      for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[i + k], want[k], 1e-6) << what << " at " << ri << "," << gi << "," << bi;
    }
  }
  // Grey ACEScct comes out of the Rec.709 view grey.
  const std::vector<float> view = floatsOf(colour({{"view", "rec709"}}).body());
  // The grey point (13, 13, 13), with 13 taken out of the sum: 13 * 1123 = 14599, so its red is
  // float 43797.
  const size_t mid = 3 * size_t(13 * (1 + 33 + 33 * 33));
  EXPECT_FLOAT_EQ(view[mid], view[mid + 1]);
  EXPECT_FLOAT_EQ(view[mid], view[mid + 2]);
  // Equal channels alone would also hold for an all-black table; this rules that out.
  EXPECT_GT(view[mid], 0.3f);
}

TEST_F(LutRoute, AnswersAColourTableItHasNotAs404) {
  // The first two cases get the same answer, so an empty parameter counts as absent. In the others
  // the prefix in the message, in:, view: or back:, shows which parameter was used.
  struct {
    std::vector<std::pair<std::string, std::string>> query;
    std::string error;
  } cases[] = {
      {{}, "say input, view or back"},
      {{{"input", ""}, {"view", ""}}, "say input, view or back"},
      {{{"input", "film"}}, "no colour transform in:film"},
      {{{"view", "film"}}, "no colour transform view:film"},
      {{{"back", "rec2100_pq"}}, "no colour transform back:rec2100_pq"},
  };
  for (const auto& c : cases) {
    auto r = colour(c.query);
    EXPECT_EQ(r.result_int(), 404) << server::EncodeQuery(c.query);
    EXPECT_EQ(json::parse(r.body(), nullptr, false), json({{"error", c.error}}));
  }
}

TEST_F(LutRoute, ListsTheColourSpaces) {
  auto r = server::testing::Send(srv->Port(), server::http::verb::get, "/api/colour/inputs");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(r[server::http::field::content_type], "application/json");
  const json j = json::parse(r.body());
  EXPECT_EQ(j["config"], "ocio://studio-config-v2.2.0_aces-v1.3_ocio-v2.4");
  // Compared with the library's own list, so a new view needs no change here. The two inputs below
  // are pinned by position, so reordering the list fails the test.
  EXPECT_EQ(j["views"], json(colour::Views()));
  ASSERT_EQ(j["inputs"].size(), colour::Inputs().size());
  // The whole object is compared, so this entry must have no "maker" key at all, while the one at
  // index 5 must have it.
  EXPECT_EQ(j["inputs"][0], json({{"id", "rec709"}, {"label", "Rec.709"}}));
  EXPECT_EQ(j["inputs"][5],
            json({{"id", "arri_logc3"}, {"label", "LogC3 (EI 800) / AWG3"}, {"maker", "ARRI"}}));
}

// The same host as above, but with no project opened.
struct NoProject : server::testing::HostFixture {};

TEST_F(NoProject, TheColourRoutesNeedAnOpenProject) {
  server::testing::Served srv(
      [this](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  // Both targets answer 200 in the tests above, where a project is open, so the 409 comes from the
  // missing project and not from the query.
  for (const char* target : {"/api/colour?view=rec709", "/api/colour/inputs"}) {
    auto r = server::testing::Send(srv.Port(), server::http::verb::get, target);
    EXPECT_EQ(r.result_int(), 409) << target;
    EXPECT_EQ(r.body(), R"({"error":"no project is open"})") << target;
  }
}

}  // namespace
}  // namespace tulvo::picture
