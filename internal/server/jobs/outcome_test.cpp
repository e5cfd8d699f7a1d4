/*
 * Checks the length words at their limits and what ReportOutcome sends for each kind of job
 * status. The telemetry slots are lambdas that append to one vector, so the test sees both the
 * content and the order of the calls. The same job is then changed step by step, with the vector
 * cleared between checks.
 */
#include "internal/server/jobs/outcome.h"

#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

namespace tulvo::jobs {
namespace {

using nlohmann::json;

TEST(Outcome, TheLengthWordOfARange) {
  const std::pair<double, const char*> cases[] = {
      {0, "under15s"},   {14.99, "under15s"}, {15, "under1m"},   {59.9, "under1m"},
      {60, "under5m"},   {299, "under5m"},    {300, "under30m"}, {1799, "under30m"},
      {1800, "over30m"}, {7200, "over30m"},
  };
  for (auto [seconds, word] : cases) EXPECT_EQ(LengthWord(seconds), word) << seconds;
}

TEST(Outcome, AFailureIsReportedAndOnlyEndedJobsAreTold) {
  std::vector<json> told;
  const server::TelemetrySlots client{
      .Event =
          [&](const std::string& name, const json& props) {
            told.push_back({{"event", name}, {"props", props}});
            return true;
          },
      .Milestone =
          [&](const std::string& name) {
            told.push_back({{"milestone", name}});
            return true;
          },
      .Error =
          [&](const std::string& kind, const std::string& type, const std::string& message) {
            told.push_back({{"kind", kind}, {"type", type}, {"message", message}});
            return true;
          }};
  Job job;
  job.status = "failed";
  job.encoder = "libx265";
  job.engine = "gpu";
  job.error = "ffmpeg: exit status 1";
  job.range = {0, 1200};  // 40 s at 30 fps
  job.created = "2026-12-30T10:00:00Z";
  job.finished = "2026-12-30T10:01:05.5Z";
  ReportOutcome(client, job, 30);
  // The event comes first and the failure's report second. The job took 65.5 seconds, which is cut
  // to 65.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], (json{{"event", "render_done"},
                           {"props",
                            {{"format", "libx265"},
                             {"length", "under1m"},
                             {"seconds", 65},
                             {"gpu", true},
                             {"ok", false}}}}));
  EXPECT_EQ(told[1], (json{{"kind", "render"}, {"type", "libx265"}, {"message", job.error}}));

  told.clear();
  // With a rate of 0 the fallback of 24 fps makes these 1680 frames 70 seconds, just past the
  // limit of "under1m".
  job.range = {0, 24 * 70};
  ReportOutcome(client, job, 0);
  EXPECT_EQ(told[0]["props"]["length"], "under5m") << "a timeline gone counts 24 fps";
  for (const char* status : {"cancelled", "paused", "running"}) {
    told.clear();
    job.status = status;
    ReportOutcome(client, job, 30);
    EXPECT_TRUE(told.empty()) << status;
  }
  // No client, nothing told and nothing fails.
  job.status = "done";
  // The status is done so that the call gets past the early return and really uses the empty
  // slots.
  ReportOutcome({}, job, 30);
}

}  // namespace
}  // namespace tulvo::jobs
