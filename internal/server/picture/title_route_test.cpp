// GET /api/title through the host's project routing on a loopback port: the
// picture is the compositor's own title frame, at the size and frame the
// query names, with the run of frames that look the same.
#include "internal/server/picture/title_route.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/text/png.h"
#include "internal/text/title_frame.h"
#include "internal/textfmt/base64.h"

namespace tulvo::picture {
namespace {

using nlohmann::json;
using Query = std::vector<std::pair<std::string, std::string>>;

// The JSON as t carries it: base64url without padding.
std::string urlForm(const std::string& text) {
  std::string t = textfmt::Base64(text);
  while (t.ends_with('=')) t.pop_back();
  // The URL alphabet differs from standard base64 in these two characters alone.
  for (char& c : t) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return t;
}

// Width and height from the PNG's header chunk.
std::pair<int, int> sizeOf(const std::string& png) {
  // Reads a big-endian 32-bit number. The bytes are taken as unsigned, since a negative char would
  // spread its sign over the higher bits.
  auto at = [&](std::size_t i) {
    const auto* b = reinterpret_cast<const unsigned char*>(png.data() + i);
    return int(b[0]) << 24 | int(b[1]) << 16 | int(b[2]) << 8 | int(b[3]);
  };
  // An 8-byte signature, then the chunk's length and type at 4 bytes each, put the width at 16 and
  // the height at 20.
  return {at(16), at(20)};
}

// Fades in over its first ten frames, then holds.
const char* const kFading =
    R"({"text":"Hello","size":0.1,"y":0.5,"color":"#ffffff","in":"fade","in_len":10})";

// Built from the same text the queries carry, so the expected picture and the reply start from one
// record.
engine::Title fading() {
  engine::Title t;
  EXPECT_TRUE(jsonform::fromJSON(kFading, t));
  return t;
}

struct TitleRoute : server::testing::HostFixture {
  std::unique_ptr<server::testing::Served> srv;

  void SetUp() override {
    HostFixture::SetUp();
    // The route answers only with a project open, so there is no point going on if this fails.
    ASSERT_TRUE(open("demo", "p1", "Demo"));
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  }
  void TearDown() override {
    // The handler uses the fixture's h, so the server goes before the fixture is torn down.
    srv.reset();
    HostFixture::TearDown();
  }

  server::testing::Reply get(Query query) {
    return server::testing::Send(srv->Port(), server::http::verb::get,
                                 "/api/title?" + server::EncodeQuery(std::move(query)));
  }
};

// Each case lists a query, then the numbers the route should arrive at. "180.7" is cut to 180,
// "-5" stays as it is because f may be negative, "3e9" is held at 10000000, and "wide", "nan" and
// the partly readable "0x40" give the defaults.
TEST_F(TitleRoute, DrawsTheAskedFrameWithUnreadableNumbersAtTheirDefaultsAndTheRestHeld) {
  const std::string t = urlForm(kFading);
  struct {
    Query query;
    int64_t f, n;
    int w, h;
    double fps;
  } cases[] = {
      {{{"t", t}}, 0, 1, 1280, 720, 25},
      {{{"t", t}, {"f", "4.9"}, {"n", "40"}, {"w", "320"}, {"h", "180.7"}, {"fps", "30"}},
       4,
       40,
       320,
       180,
       30},
      {{{"t", t}, {"f", "-5"}, {"n", "0"}, {"w", "8"}, {"h", "5000"}, {"fps", "0"}},
       -5,
       1,
       16,
       3840,
       1},
      {{{"t", t}, {"f", "x"}, {"n", "3e9"}, {"w", "wide"}, {"h", ""}, {"fps", "nan"}},
       0,
       10000000,
       1280,
       720,
       25},
      {{{"t", t}, {"f", "2e7"}, {"w", "5000"}, {"h", "0x40"}, {"fps", "1000"}},
       1000000,
       1,
       3840,
       720,
       240},
  };
  for (const auto& c : cases) {
    // Names the failing case in each message.
    const std::string what = server::EncodeQuery(c.query);
    auto r = get(c.query);
    ASSERT_EQ(r.result_int(), 200) << what << ": " << r.body();
    EXPECT_EQ(r[server::http::field::content_type], "image/png") << what;
    EXPECT_EQ(r[server::http::field::cache_control], "max-age=86400") << what;
    EXPECT_EQ(sizeOf(r.body()), std::make_pair(c.w, c.h)) << what;
    // Drawn directly with the expected numbers. Comparing whole files also checks f, n and fps,
    // which the picture's size can't show.
    auto want = text::TitleFrame(fading(), c.f, c.n, c.w, c.h, c.fps);
    ASSERT_TRUE(want) << want.error().message();
    EXPECT_EQ(r.body(), *text::PicPNG(*want)) << what;
  }
}

// The second number is exclusive: in this clip of 50 frames, frame 3 stands alone as "3 4", while
// frame 25 shares its run with frames 10 to 49.
TEST_F(TitleRoute, TellsTheRunOfFramesThatLookTheSame) {
  const std::string t = urlForm(kFading);
  struct {
    std::string f;
    std::string steady;
  } cases[] = {
      {"3", "3 4"},     // fading in: each frame its own
      {"25", "10 50"},  // held to the end
  };
  for (const auto& c : cases) {
    auto r = get({{"t", t}, {"f", c.f}, {"n", "50"}});
    ASSERT_EQ(r.result_int(), 200) << r.body();
    EXPECT_EQ(r["X-Steady"], c.steady) << c.f;
  }
}

// The expected title spells out 0.06 and is drawn with the route's defaults, since the query holds
// nothing but t.
TEST_F(TitleRoute, ASizeOfZeroIsTheDefaultSize) {
  auto r = get({{"t", urlForm(R"({"text":"Hi","size":0,"y":0.5,"color":"#ffffff"})")}});
  ASSERT_EQ(r.result_int(), 200) << r.body();
  engine::Title t;
  t.text = "Hi";
  t.size = 0.06;
  t.y = 0.5;
  t.color = "#ffffff";
  EXPECT_EQ(r.body(), *text::PicPNG(*text::TitleFrame(t, 0, 1, 1280, 720, 25)));
}

// The cases fail at different stages: some as base64url, "not json" in the parser, "[1]" because
// it is no object, and a numeric text when the record is filled.
TEST_F(TitleRoute, RefusesATThatIsNotUnpaddedBase64URLOfATitle) {
  const std::string padded = textfmt::Base64(R"({"text":"ab"})");
  // The JSON is 13 bytes, one more than a multiple of three, so its base64 needs padding. The
  // check keeps the padded case from losing its point if the text is edited.
  ASSERT_TRUE(padded.ends_with('='));
  for (const std::string& t : {
           std::string(),
           padded,
           std::string("eyJ0ZXh0IjoiPz4/In0"),  // standard base64's "/"
           std::string("eyJ0ZXh0Ijoifn5+In0"),  // and its "+"
           urlForm("not json"),
           urlForm("[1]"),
           urlForm(R"({"text":5})"),
       }) {
    auto r = get({{"t", t}});
    EXPECT_EQ(r.result_int(), 400) << t;
    // With exceptions off, a body that isn't JSON gives a discarded value and fails the comparison
    // instead of throwing. The message is the same whichever stage refused t.
    EXPECT_EQ(json::parse(r.body(), nullptr, false),
              json({{"error", "t is a title as base64url JSON"}}))
        << t;
  }
}

}  // namespace
}  // namespace tulvo::picture
