// A cut whose clips hold grades, nodes and versions, for the grade ops.
#pragma once

#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/model/records.h"

namespace tulvo::registry::testing {

inline engine::Secondary nodeOf(const char* label, double temp) {
  engine::Secondary n;
  n.grade.temp = temp;
  n.label = label;
  return n;
}

// c4 on V1: a graded clip with three nodes, showing version A of A and B.
// c5 on V2: two nodes, a version "cool" that it does not show. c8 on V2: one
// node over no grade. c6 on the locked V3; c7 is sound on A1.
inline engine::Timeline gradeCut() {
  using namespace engine::testing;
  auto t = timelineOf(
      {trackOf("V1"), trackOf("V2"), trackOf("V3", true), trackOf("A1")},
      {clipOn("c4", "V1", 0, 200, 0, "beach_01"), clipOn("c5", "V2", 0, 100, 0, "beach_02"),
       clipOn("c8", "V2", 100, 100, 0, "beach_02"), clipOn("c6", "V3", 0, 100, 0, "beach_01"),
       clipOn("c7", "A1", 0, 200, 0, "beach_01")});
  engine::Clip& c4 = t.clips.edit(0);
  engine::Grade& g = c4.grade.emplace();
  g.exposure = 0.4;
  g.saturation = -0.5;
  g.lut = "show.cube";
  g.lut_mix = 1;
  g.curves.emplace().m = {{0, 0}, {1, 0.9}};
  engine::Secondary sky = nodeOf("sky", -0.3);
  sky.key = engine::Qualifier{.hue = 210, .hue_width = 25};
  engine::Secondary skin = nodeOf("skin", 0.1);
  skin.key = engine::Qualifier{.hue = 25, .hue_width = 20};
  skin.mode = "parallel";
  skin.masks.push_back(engine::Mask{.shape = "rect", .w = 0.5, .h = 0.5});
  engine::Secondary warm = nodeOf("warm", 0.2);
  warm.mix = 0.5;
  c4.secondaries = {sky, skin, warm};
  engine::GradeVersion a{.name = "A"};
  a.grade.emplace().exposure = 0.1;
  c4.versions = {a, engine::GradeVersion{.name = "B"}};
  c4.version = "A";

  engine::Clip& c5 = t.clips.edit(1);
  c5.secondaries = {nodeOf("n2", 0.1), nodeOf("n3", 0.2)};
  engine::GradeVersion cool{.name = "cool"};
  cool.grade.emplace().temp = -0.2;
  c5.versions = {cool};

  t.clips.edit(2).secondaries = {nodeOf("only", 0.3)};
  return t;
}

}  // namespace tulvo::registry::testing
