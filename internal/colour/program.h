// Colour programs: ordered lists of step records, as the programs file keeps
// them, and their compilation into a Transform.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/colour/transform.h"
#include "internal/errs/error.h"

namespace tulvo::colour {

// One step of a program. Every field may be absent; which ones a step reads
// depends on its op.
struct Step {
  std::string Op;
  bool Inverse = false;
  double Base = 0;
  std::vector<double> LogSlope, LogOffset, LinSlope, LinOffset, LinBreak, LinearSlope;
  std::vector<double> M, Offset;
  std::string Style;
  std::vector<double> Params;
  // Absent and 0 differ for a range.
  std::optional<double> MinIn, MaxIn, MinOut, MaxOut;
  std::vector<double> G, O;
  std::string Table;
  bool Mirror = false;
};

// Samples of a function at evenly spaced inputs from `from` to `to`, both
// ends included.
struct Table {
  double from = 0;
  double to = 1;
  std::vector<double> y;
};

using Program = std::vector<Step>;
using Tables = std::map<std::string, Table>;

// A program from its JSON list of step records; a record of the wrong shape
// is an error naming where.
errs::Result<Program> ProgramOf(const nlohmann::json& j);
errs::Result<Table> TableOf(const nlohmann::json& j);

// Compiles a program into a transform named key, with every parameter worked
// out and each run of matrix steps fused into one.
errs::Result<std::shared_ptr<const Transform>> Compile(const std::string& key, const Program& p,
                                                       const Tables& tables);

}  // namespace tulvo::colour
