// How the grade ops lower: each changes a copy of one clip's grade (or its
// secondaries) and sends the whole new value in one set.
#include <algorithm>
#include <array>
#include <utility>

#include "internal/engine/registry/grade_ops.h"
#include "internal/engine/registry/lower.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// Takes the grade by value: withGrade moves its finished copy in, while gradeCopy passes the same
// grade again for each target.
engine::Op setGrade(std::string clip, engine::Grade g) {
  engine::Op op;
  op.op = "set";
  op.clip = std::move(clip);
  op.grade.emplace(std::move(g));
  return op;
}

// The list's first three numbers; missing ones count 0, more are ignored.
engine::Triple tripleOf(const json& v) {
  engine::Triple t{};
  // Anything but a list gives three zeros and no error. A short list is filled up: [0.1, 0.2]
  // becomes 0.1, 0.2, 0.
  if (!v.is_array()) return t;
  for (std::size_t i = 0; i < t.size() && i < v.size(); ++i) t[i] = numOf(v[i]);
  return t;
}

}  // namespace

// Turns a step that edits a grade into a full build. The step works on a copy, so an error from it
// drops the change and no command is made. A clip without a grade starts from the default one.
registry::Build withGrade(GradeStep step) {
  return [step = std::move(step)](const engine::Timeline& t, const engine::Sources&,
                                  const Args& args) -> Lowered {
    auto c = clipOf(t, args);
    if (!c) return c.error();
    engine::Grade g = (*c)->grade ? *(*c)->grade : engine::Grade{};
    if (auto st = step(g, args); !st) return st.error();
    return std::vector<engine::Op>{setGrade((*c)->id, std::move(g))};
  };
}

// Writes only the fields that were given. With exposure 0.4 on the clip and just temp in the
// arguments, exposure stays 0.4.
errs::Status primaryStep(engine::Grade& g, const Args& args) {
  const std::array<std::pair<const char*, double engine::Grade::*>, 6> fields{{
      {"exposure", &engine::Grade::exposure},
      {"contrast", &engine::Grade::contrast},
      {"saturation", &engine::Grade::saturation},
      {"temp", &engine::Grade::temp},
      {"tint", &engine::Grade::tint},
      {"hue", &engine::Grade::hue},
  }};
  for (const auto& [name, field] : fields)
    if (given(args, name)) g.*field = numOf(arg(args, name));
  return {};
}

errs::Status wheelsStep(engine::Grade& g, const Args& args) {
  const std::array<std::pair<const char*, engine::Triple engine::Grade::*>, 3> wheels{{
      {"lift", &engine::Grade::lift},
      {"gamma", &engine::Grade::gamma},
      {"gain", &engine::Grade::gain},
  }};
  // A given wheel is replaced as a whole, so naming one number sets the other two to 0; wheels not
  // given keep their values.
  for (const auto& [name, field] : wheels)
    if (given(args, name)) g.*field = tripleOf(arg(args, name));
  return {};
}

// Each point exactly two numbers: the reader would fill a short one with 0
// and drop a third number, moving the point without a word.
bool pairs(const json& v) {
  return v.is_array() && std::all_of(v.begin(), v.end(), [](const json& p) {
           return p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number();
         });
}

errs::Status curvesStep(engine::Grade& g, const Args& args) {
  const json& given = arg(args, "points");
  std::vector<engine::Point> points;
  // An empty list passes both checks and so clears the channel. The local name given hides the
  // helper of that name within this function.
  if (!pairs(given) || !decode(given, points)) return errs::Error("points are [[in, out], …]");
  // Made only when absent, so the curves of the other channels survive.
  if (!g.curves) g.curves.emplace();
  engine::Curves& cv = *g.curves;
  const std::string channel = str(arg(args, "channel"));
  // Whatever isn't r, g or b, a missing channel included, goes to m.
  std::vector<engine::Point>& list = channel == "r"   ? cv.r
                                     : channel == "g" ? cv.g
                                     : channel == "b" ? cv.b
                                                      : cv.m;
  list = std::move(points);
  return {};
}

errs::Status lutStep(engine::Grade& g, const Args& args) {
  g.lut = str(arg(args, "lut"));
  // Without mix the value becomes 1, not the mix the clip had before.
  g.lut_mix = given(args, "mix") ? numOf(arg(args, "mix")) : 1;
  return {};
}

// Sends a default grade without reading the timeline; the clip's secondaries are not part of the
// command.
Lowered gradeReset(const engine::Timeline&, const engine::Sources&, const Args& args) {
  return std::vector<engine::Op>{setGrade(str(arg(args, "clip")), engine::Grade{})};
}

Lowered gradeCopy(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  // The lookup takes its clip from "clip", so the source id is passed on under that key.
  auto from = clipOf(t, Args{{"clip", arg(args, "from")}});
  if (!from) return from.error();
  const engine::Grade g = (*from)->grade ? *(*from)->grade : engine::Grade{};
  std::vector<engine::Op> ops;
  // One command for each target, in the order given; an empty list gives no commands.
  for (const json& id : arg(args, "clips")) ops.push_back(setGrade(str(id), g));
  return ops;
}

Lowered secondaryAdd(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  engine::Secondary node;
  // What remains after taking out "clip" is read as the node itself.
  if (auto st = decode(json(without(args, {"clip"})), node); !st) return st.error();
  // The command carries the complete list, so the present nodes are copied first and the new one
  // goes last.
  std::vector<engine::Secondary> list = (*c)->secondaries;
  list.push_back(std::move(node));
  engine::Op op;
  op.op = "set";
  op.clip = (*c)->id;
  op.secondaries = std::move(list);
  return std::vector<engine::Op>{std::move(op)};
}

}  // namespace tulvo::registry
