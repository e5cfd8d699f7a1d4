// GET /api/lut through the host's project routing on a loopback port, over
// a real project folder with LUTs inside it and one beside it.
#include "internal/server/picture/lut_route.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

struct LutRoute : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::unique_ptr<server::testing::Served> srv;
  std::string dir;

  void SetUp() override {
    HostFixture::SetUp();
    p = open("demo", "p1", "Demo");
    ASSERT_TRUE(p);
    dir = tmp / "demo";
    fs::create_directories(dir + "/LUTs");
    std::ofstream(dir + "/LUTs/look.cube") << kTwoPoint;
    std::ofstream(dir + "/LUTs/bad.cube") << "LUT_3D_SIZE 2\n0 x 0\n";
    fs::create_directories(dir + "/grades");
    std::ofstream(dir + "/grades/warm.cube") << kTwoPoint;
    std::ofstream(tmp / "outside.cube") << kTwoPoint;
    fs::create_symlink(tmp / "outside.cube", dir + "/LUTs/away.cube");
    fs::create_symlink(dir + "/LUTs/look.cube", dir + "/LUTs/same.cube");
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  }
  void TearDown() override {
    srv.reset();
    HostFixture::TearDown();
  }

  server::testing::Reply get(const std::string& name) {
    return server::testing::Send(srv->Port(), server::http::verb::get,
                                 "/api/lut?" + server::EncodeQuery({{"name", name}}));
  }
};

TEST_F(LutRoute, AnswersTheProjectsLutsAsLittleEndianFloats) {
  for (const std::string name : {"look.cube", "same.cube"}) {
    auto r = get(name);
    ASSERT_EQ(r.result_int(), 200) << name << ": " << r.body();
    EXPECT_EQ(r["X-Size"], "2");
    EXPECT_EQ(r[server::http::field::content_type], "application/octet-stream");
    ASSERT_EQ(r.body().size(), 2 * 2 * 2 * 3 * 4u);
    std::vector<float> got(24);
    for (std::size_t i = 0; i < got.size(); ++i) {
      const auto* b = reinterpret_cast<const unsigned char*>(r.body().data() + 4 * i);
      const uint32_t bits = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
      std::memcpy(&got[i], &bits, 4);
    }
    EXPECT_EQ(got[0], 0.25f);
    EXPECT_EQ(got[3], 0.75f);  // red fastest
    EXPECT_EQ((std::vector<float>(got.end() - 3, got.end())),
              (std::vector<float>{0.75f, 0.75f, 0.75f}));
  }
}

TEST_F(LutRoute, AnAbsoluteNameInsideTheProjectIsServed) {
  EXPECT_EQ(get(dir + "/grades/warm.cube").result_int(), 200);
}

TEST_F(LutRoute, RefusesBadNamesAndAnswersFilesOutsideTheProjectAsMissing) {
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
    EXPECT_EQ(json::parse(r.body(), nullptr, false), json({{"error", c.error}})) << c.name;
  }
}

}  // namespace
}  // namespace tulvo::picture
