// Camera motion between two tiny grey frames: a block search on each
// quarter of the picture, and the words that say how it moves.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::project {

// The grey frames measured: 64 × 36 bytes of luma, row after row.
inline constexpr int flowW = 64, flowH = 36;
inline constexpr std::size_t flowBytes = std::size_t{flowW} * flowH;

// The camera motion between two samples. DX and DY are in frame widths a
// second (above 0 right and down), Zoom above 0 rushes in, Rot is roll,
// Rest is the mean difference (0 to 255) left after the best shift.
struct FlowStep {
  float DX = 0;
  float DY = 0;
  float Zoom = 0;
  float Rot = 0;
  float Rest = 0;
  bool Cut = false;  // the samples show different pictures

  bool operator==(const FlowStep&) const = default;

  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("DX", &FlowStep::DX),     field("DY", &FlowStep::DY),
                      field("Zoom", &FlowStep::Zoom), field("Rot", &FlowStep::Rot),
                      field("Rest", &FlowStep::Rest), field("Cut", &FlowStep::Cut)};
  }
};

// Above this Rest the two samples show different shots.
inline constexpr float flowCutRest = 28;

// The motion that leads from the earlier frame to the later one, both of
// flowBytes bytes, rate such steps making a second.
FlowStep FlowBetween(std::string_view later, std::string_view earlier, double rate);

// "moving left, zooming in, rolling" and the like, or "steady".
std::string FlowWords(double dx, double dy, double zoom, double rot);

// How the movement on the two sides of a cut meets: each side's words and
// how one carries into the other.
struct FlowMeet {
  std::string before;
  std::string after;
  std::string carries;
};

// The steps of either side averaged, leaving out those that are cuts.
FlowMeet FlowAcross(const std::vector<FlowStep>& before, const std::vector<FlowStep>& after);

}  // namespace tulvo::project
