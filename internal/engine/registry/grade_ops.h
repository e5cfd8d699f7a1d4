// The grade domain's shared pieces: the fields of a grade as the ops take
// them, the build functions of the grade, node and version ops, and the
// colour-space list the media ops document.
//
// A clip's grade is a chain of nodes: node 1 is the clip's own grade, nodes
// 2, 3, … its secondaries in order. Every build copies what it changes and
// sends the whole new value in one set command, which the engine tests.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/engine/registry/opdef.h"
#include "internal/errs/error.h"

namespace tulvo::registry {

// Whether the call holds the argument, null included: a null argument is
// read like any other, as 0 or as nothing.
inline bool given(const Args& args, std::string_view name) { return args.find(name) != args.end(); }

// The fields of a grade (exposure … gain) as object fields.
std::vector<Param> gradeFields();

// The fields of a qualifier (hue … soft) as object fields.
std::vector<Param> keyFields();

// The node and version ops, in their order, built over the grade fields.
std::vector<OpDef> nodeOps(const std::vector<Param>& gradeFields);

// "id (maker label)" for every input colour space, joined by ", ".
std::string colourInputs();

// ---- Grade builds ----

// Changes a copy of the clip's grade by the call's arguments.
using GradeStep = std::function<errs::Status(engine::Grade&, const Args&)>;

// The build of an op that changes node 1 by one step: one set with the
// clip's id and the changed copy of its grade.
registry::Build withGrade(GradeStep step);

errs::Status primaryStep(engine::Grade& g, const Args& args);
errs::Status wheelsStep(engine::Grade& g, const Args& args);
errs::Status curvesStep(engine::Grade& g, const Args& args);
errs::Status lutStep(engine::Grade& g, const Args& args);

Lowered gradeReset(const engine::Timeline& t, const engine::Sources& s, const Args& args);
Lowered gradeCopy(const engine::Timeline& t, const engine::Sources& s, const Args& args);
Lowered secondaryAdd(const engine::Timeline& t, const engine::Sources& s, const Args& args);

// ---- Node and version builds ----

// A copy of a clip's secondaries and, when asked, the place in it of the
// node an argument names.
struct Nodes {
  std::vector<engine::Secondary> list;
  std::size_t place = 0;
};

// The copy; with a name, also the place of the node that argument names,
// or why the clip has no such node.
errs::Result<Nodes> nodesOf(const engine::Clip& c, const Args& args, std::string_view name = {});

// Changes the node in the fields the arguments hold and keeps the rest.
errs::Status nodeFrom(engine::Secondary& node, const Args& args);

// The grade the clip shows, as a version under its shown version's name.
engine::GradeVersion version(const engine::Clip& c);

// The clip's versions with the shown one refreshed from what it shows.
std::vector<engine::GradeVersion> keep(const engine::Clip& c);

Lowered gradeSet(const engine::Timeline& t, const engine::Sources& s, const Args& args);
Lowered nodeAdd(const engine::Timeline& t, const engine::Sources& s, const Args& args);
Lowered nodeSet(const engine::Timeline& t, const engine::Sources& s, const Args& args);
Lowered nodeConnect(const engine::Timeline& t, const engine::Sources& s, const Args& args);
Lowered nodeRemove(const engine::Timeline& t, const engine::Sources& s, const Args& args);
Lowered versionAdd(const engine::Timeline& t, const engine::Sources& s, const Args& args);
Lowered versionUse(const engine::Timeline& t, const engine::Sources& s, const Args& args);
Lowered versionRemove(const engine::Timeline& t, const engine::Sources& s, const Args& args);

}  // namespace tulvo::registry
