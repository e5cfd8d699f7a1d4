/*
 * Checks the worker count through the overload that takes a processor count, so the results don't
 * depend on the machine. One last call uses the process's own count and can only be held to a
 * range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/deliver/encoders.h"
#include "internal/engine/model/records.h"

namespace tulvo::deliver {
namespace {

TEST(RenderWorkers, ByEffectsSettingsProcessorsAndSize) {
  engine::Timeline plain, trail, echo;
  plain.clips = {{.id = "c1", .track = "V1", .len = 50}};
  engine::Clip withTrail{.id = "c2", .track = "V1", .len = 50};
  // The trail sits on the second clip behind a blur, so the search must go past the first clip and
  // the first effect.
  withTrail.fx = {{.kind = "blur"}, {.kind = "trail"}};
  trail.clips = {plain.clips[0], withTrail};
  engine::Clip withEcho{.id = "c3", .track = "V2", .len = 50};
  withEcho.fx = {{.kind = "echo"}};
  echo.clips = {withEcho};
  Deliver eight, none;
  eight.workers = 8;
  struct Case {
    std::string name;
    const Deliver* deliver;
    const engine::Timeline* timeline;
    int w, h, procs, want;
  };
  // By default a fifth of the processors draw: 16 give 3, 40 give 8 capped to 4, and 4 give 0
  // raised to 1. Explicit workers skip the frame size limit.
  const std::vector<Case> cases = {
      {"a trail draws in order", &eight, &trail, 1920, 1080, 16, 1},
      {"an echo draws in order", nullptr, &echo, 1920, 1080, 16, 1},
      {"the settings' workers", &eight, &plain, 7680, 4320, 16, 8},
      {"no workers asked", &none, &plain, 1920, 1080, 16, 3},
      {"no settings", nullptr, &plain, 1920, 1080, 16, 3},
      {"an 8K frame", nullptr, &plain, 7680, 4320, 16, 2},
      {"4096 x 2304 is not over", nullptr, &plain, 4096, 2304, 40, 4},
      {"at most four", nullptr, &plain, 1920, 1080, 40, 4},
      {"four processors", nullptr, &plain, 1920, 1080, 4, 1},
      {"one processor", nullptr, &plain, 7680, 4320, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RenderWorkers(c.deliver, *c.timeline, c.w, c.h, c.procs), c.want) << c.name;
  const int here = RenderWorkers(nullptr, plain, 1920, 1080);
  EXPECT_GE(here, 1);
  EXPECT_LE(here, 4);
}

}  // namespace
}  // namespace tulvo::deliver
