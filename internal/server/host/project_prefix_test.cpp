/*
 * Checks splitProject on a table of paths, both those it cuts and those it must hand back
 * unchanged.
 */
#include "internal/server/host/project_prefix.h"

#include <gtest/gtest.h>

#include <vector>

namespace tulvo::server {
namespace {

TEST(SplitProject, CutsTheProjectPrefixAndKeepsTheApiHead) {
  struct Case {
    const char* path;
    const char* id;
    const char* rest;
    bool ok;
  };
  // A bare id still leaves a rooted path, "/" or "/api/". An empty id, as in "/p//x", is no
  // prefix, and "/pp/ab" shows that the slash after the p is part of the match.
  for (const Case& c : std::vector<Case>{{"/p/ab", "ab", "/", true},
                                         {"/api/p/ab", "ab", "/api/", true},
                                         {"/p/ab/media/x", "ab", "/media/x", true},
                                         {"/api/p/ab/timelines", "ab", "/api/timelines", true},
                                         {"/p/ab/", "ab", "/", true},
                                         {"/p/", "", "/p/", false},
                                         {"/api/p/", "", "/api/p/", false},
                                         {"/p//x", "", "/p//x", false},
                                         {"/api/timelines", "", "/api/timelines", false},
                                         {"/pp/ab", "", "/pp/ab", false}}) {
    // The path is named in each failure, since the cases share these three checks.
    auto got = splitProject(c.path);
    EXPECT_EQ(got.id, c.id) << c.path;
    EXPECT_EQ(got.rest, c.rest) << c.path;
    EXPECT_EQ(got.ok, c.ok) << c.path;
  }
}

}  // namespace
}  // namespace tulvo::server
