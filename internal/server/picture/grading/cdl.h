// ASC CDL export of clips' primary grades: slope, offset and power per
// channel and one saturation, written as a collection, a decision list or a
// folder of single corrections.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::grading {

// One shot's correction, and what its grade holds that a CDL can't carry.
struct CDL {
  std::array<double, 3> Slope{1, 1, 1};
  std::array<double, 3> Offset{0, 0, 0};
  std::array<double, 3> Power{1, 1, 1};
  double Sat = 1;
  std::vector<std::string> Lost;

  // The ColorCorrection element's text, at the nesting level given; the id
  // and the namespace attribute when asked.
  std::string xml(const std::string& id, const std::string& description, int level = 0,
                  bool withNamespace = false) const;
};

// The clip's primary grade as a CDL: its balance followed by its wheels.
CDL cdlOf(const engine::Clip& c);

// One shot of an export: its id (source "_" clip), description and CDL.
struct Shot {
  std::string id;
  std::string description;
  CDL cdl;
};

// The files' whole text: a collection of the shots, a decision list of
// them, and one shot's single correction.
std::string cccFile(const std::vector<Shot>& shots);
std::string cdlFile(const std::vector<Shot>& shots);
std::string ccFile(const Shot& shot);

// What a .cc file is named for a shot id: separators, ".." and control
// characters become "_".
std::string ccName(const std::string& shotID);

// grade.cdl: arguments path and clips.
errs::Result<server::OpOut> RunCDL(server::OpCall& c);

}  // namespace tulvo::grading
