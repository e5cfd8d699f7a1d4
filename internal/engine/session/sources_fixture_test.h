// A project whose sources stand in bins, for the tests of adding, removing
// and putting back sources and media.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"
#include "internal/engine/session/project_record.h"

namespace tulvo::engine::testing {

// s1 "interview" (picture and sound), s2 "broll" and s3 "song", each of
// 200 frames at 25 fps; bin b1 "Footage" lists s1 and s2, bin b2 "Music"
// lists s3 and s1.
inline Project binnedProject() {
  Project p = projectOf();
  p.sources[0].audio = "s1.wav";
  Source broll = p.sources[0];
  broll.id = "s2";
  broll.name = "broll";
  Source song = p.sources[0];
  song.id = "s3";
  song.name = "song";
  p.sources.push_back(broll);
  p.sources.push_back(song);
  p.bins = {Bin{.id = "b1", .name = "Footage", .sources = {"s1", "s2"}},
            Bin{.id = "b2", .name = "Music", .sources = {"s3", "s1"}}};
  return p;
}

template <class List>
std::vector<std::string> idsOf(const List& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item.id);
  return out;
}

// The project as the file on disk holds it.
inline Project onDisk(const std::string& dir) {
  auto p = ReadProject(dir);
  EXPECT_TRUE(p) << p.error().message();
  return p ? *p : Project{};
}

// An open binned project whose events are watched from the start.
struct Binned {
  TempDir d;
  std::unique_ptr<Engine> e = openIn(d.path, binnedProject());
  Subscription sub = e->Subscribe();

  // The types of the events sent since the last look.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    while (auto ev = sub.queue->TryNext()) out.push_back(ev->type);
    return out;
  }
};

}  // namespace tulvo::engine::testing
