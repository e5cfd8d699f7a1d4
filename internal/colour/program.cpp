/*
 * Reads step records and tables from JSON and compiles a program into a Transform. ProgramOf and
 * TableOf check only the shape of the data, and turn exceptions thrown while reading into error
 * values. Compile then walks the steps in order, folds neighbouring matrices into one and leaves
 * the other ops to FixedStep and ChannelStep. An unknown op or table name therefore surfaces in
 * Compile, not while reading.
 */
#include "internal/colour/program.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "internal/colour/steps.h"

namespace tulvo::colour {
namespace {

using json = nlohmann::json;

// An absent key leaves out at its default. A key with the wrong type, null included, makes get
// throw, which ProgramOf and TableOf catch.
void read(const json& j, const char* key, double& out) {
  if (auto it = j.find(key); it != j.end()) out = it->get<double>();
}
void read(const json& j, const char* key, bool& out) {
  if (auto it = j.find(key); it != j.end()) out = it->get<bool>();
}
void read(const json& j, const char* key, std::string& out) {
  if (auto it = j.find(key); it != j.end()) out = it->get<std::string>();
}
void read(const json& j, const char* key, std::vector<double>& out) {
  if (auto it = j.find(key); it != j.end()) out = it->get<std::vector<double>>();
}
void read(const json& j, const char* key, std::optional<double>& out) {
  if (auto it = j.find(key); it != j.end()) out = it->get<double>();
}

Step stepOf(const json& j) {
  if (!j.is_object()) throw std::invalid_argument("a step is an object");
  Step s;
  read(j, "op", s.Op);
  read(j, "inverse", s.Inverse);
  read(j, "base", s.Base);
  read(j, "log_slope", s.LogSlope);
  read(j, "log_offset", s.LogOffset);
  read(j, "lin_slope", s.LinSlope);
  read(j, "lin_offset", s.LinOffset);
  read(j, "lin_break", s.LinBreak);
  read(j, "linear_slope", s.LinearSlope);
  read(j, "m", s.M);
  read(j, "offset", s.Offset);
  read(j, "style", s.Style);
  read(j, "params", s.Params);
  read(j, "min_in", s.MinIn);
  read(j, "max_in", s.MaxIn);
  read(j, "min_out", s.MinOut);
  read(j, "max_out", s.MaxOut);
  read(j, "g", s.G);
  read(j, "o", s.O);
  read(j, "table", s.Table);
  read(j, "mirror", s.Mirror);
  return s;
}

struct Affine {
  std::array<double, 9> A{};
  RGB64 a{};
};

// Missing entries stay 0 and extra ones are ignored. A matrix step without m therefore maps every
// colour to its offset, not to itself.
Affine affineOf(const Step& s) {
  Affine f;
  for (size_t i = 0; i < std::min<size_t>(s.M.size(), 9); ++i) f.A[i] = s.M[i];
  for (size_t i = 0; i < std::min<size_t>(s.Offset.size(), 3); ++i) f.a[i] = s.Offset[i];
  return f;
}

// next after f: (N·A, N·a + n).
Affine then(const Affine& f, const Affine& next) {
  // The entries of out.A start at 0, which the += below relies on.
  Affine out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out.A[3 * i + j] += next.A[3 * i + k] * f.A[3 * k + j];
    out.a[i] = next.a[i];
    // The earlier offset goes through the later matrix: offset 1 followed by a doubling with
    // offset 3 gives 2 · 1 + 3 = 5.
    for (int k = 0; k < 3; ++k) out.a[i] += next.A[3 * i + k] * f.a[k];
  }
  return out;
}

}  // namespace

errs::Result<Program> ProgramOf(const json& j) {
  if (!j.is_array()) return errs::Error("colour program: a program is a list of steps");
  Program p;
  for (size_t i = 0; i < j.size(); ++i) {
    try {
      p.push_back(stepOf(j[i]));
    } catch (const std::exception& e) {
      // Steps are counted from 1 in messages, so j[0] is reported as step 1.
      return errs::Error(fmt::format("colour program: step {}: {}", i + 1, e.what()));
    }
  }
  return p;
}

errs::Result<Table> TableOf(const json& j) {
  Table t;
  try {
    if (!j.is_object()) throw std::invalid_argument("a table is an object");
    read(j, "from", t.from);
    read(j, "to", t.to);
    read(j, "y", t.y);
  } catch (const std::exception& e) {
    return errs::Error(fmt::format("colour table: {}", e.what()));
  }
  // An absent y ends up here too, since it keeps its empty default.
  if (t.y.empty()) return errs::Error("colour table: a table needs at least one sample");
  return t;
}

errs::Result<std::shared_ptr<const Transform>> Compile(const std::string& key, const Program& p,
                                                       const Tables& tables) {
  std::vector<StepFn> steps;
  for (size_t i = 0; i < p.size(); ++i) {
    const Step& s = p[i];
    if (s.Op == "matrix") {
      // The loop moves i on to the last matrix of the run, so the for loop resumes at the step
      // after it. Any other op in between ends the run, as order matters.
      Affine f = affineOf(s);
      while (i + 1 < p.size() && p[i + 1].Op == "matrix") f = then(f, affineOf(p[++i]));
      steps.push_back(MatrixStep(f.A, f.a));
      continue;
    }
    auto step = s.Op == "fixed" ? FixedStep(key, s) : ChannelStep(key, s, tables);
    if (!step) return step.error();
    steps.push_back(std::move(*step));
  }
  return std::shared_ptr<const Transform>(std::make_shared<Transform>(key, std::move(steps)));
}

}  // namespace tulvo::colour
