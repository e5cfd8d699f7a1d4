/*
 * Runs interchange.import by name through oprun::runOp and checks its answer, the timeline it
 * leaves in the engine and the wording of its refusals. The fixture sets up the exchange project
 * first and the op runners after it. The tests then write small edit lists to disk and pass their
 * paths in as JSON arguments.
 */
#include "internal/server/exchange/import_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/server/exchange/exchange_fixture_test.h"
#include "internal/server/oprun/run.h"
#include "internal/server/oprun/runners.h"

namespace tulvo::exchange {
namespace {

using nlohmann::json;

struct ImportOp : testing::Exchange {
  void SetUp() override {
    Exchange::SetUp();
    oprun::StartUp();
  }
  errs::Result<server::OpOut> run(const json& args) {
    return oprun::runOp(p->View, "interchange.import", args.dump(), false, {.By = "api"});
  }
};

TEST_F(ImportOp, AnswersTheImportOrItsRefusal) {
  const std::string edl =
      file("cuts/Edit.edl",
           "TITLE: Op\n001  GONE     V     C        01:00:00:00 01:00:01:00 01:00:00:00 "
           "01:00:01:00\n");
  auto r = run({{"path", edl}});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Result["name"], "Op");
  // A reel that matches no source does not fail the import: it is listed here and the timeline is
  // still made.
  EXPECT_EQ(r->Result["not_found"], json({"GONE"}));
  EXPECT_TRUE(eng()->Get(r->Result["timeline"].get<std::string>()));

  auto rel = run({{"path", "cuts/Edit.edl"}});
  ASSERT_FALSE(rel);
  EXPECT_EQ(rel.error().message(), "name the file by its full path");

  // Frame 24 is a time only at the rate the list was written at.
  const std::string at30 =
      file("cuts/At30.edl",
           "001  GONE     V     C        01:00:00:00 01:00:01:00 01:00:00:00 01:00:00:24\n");
  auto rated = run({{"path", at30}, {"fps", "30000/1001"}});
  ASSERT_TRUE(rated) << rated.error().message();
  // 30000/1001 is 29.97002997, yet the timeline must hold exactly 29.97, as EXPECT_EQ allows no
  // tolerance.
  EXPECT_EQ(eng()->Get(rated->Result["timeline"].get<std::string>())->timeline->fps, 29.97);
  auto bad = run({{"path", at30}, {"fps", "NTSC"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "fps is a number or a ratio such as 24000/1001");
}

}  // namespace
}  // namespace tulvo::exchange
