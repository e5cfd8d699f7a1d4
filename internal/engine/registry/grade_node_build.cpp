// How the node and version ops lower: each reads one clip, changes copies
// of its node list or versions, and sends them whole in one set.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "internal/engine/model/clips.h"
#include "internal/engine/registry/grade_ops.h"
#include "internal/engine/registry/lower.h"
#include "internal/engine/registry/registry.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// The messages name a clip as the engine does, without the sources table.
std::string nameOf(const engine::Clip& c) { return engine::ClipName(engine::Sources{}, c); }

engine::Op setOn(const engine::Clip& c) {
  engine::Op op;
  op.op = "set";
  op.clip = c.id;
  return op;
}

Lowered one(engine::Op op) { return std::vector<engine::Op>{std::move(op)}; }

Lowered setNodes(const engine::Clip& c, std::vector<engine::Secondary> list) {
  engine::Op op = setOn(c);
  op.secondaries = std::move(list);
  return one(std::move(op));
}

// A place argument (2 = straight after node 1) as a list index, kept
// within 0 and size.
std::size_t placeOf(const json& v, std::size_t size) {
  // With three nodes in the list, 2 gives index 0, 3 gives 1, and 9 is cut to 3, the end.
  // Fractions are dropped first, so 2.9 counts as 2.
  const double p = std::trunc(numOf(v)) - 2;
  // Written as a negation so that a NaN also lands on 0. Both bounds are tested before the cast,
  // which is undefined for a double out of range.
  if (!(p > 0)) return 0;
  if (p >= static_cast<double>(size)) return size;
  return static_cast<std::size_t>(p);
}

// The value as an engine record, null as an empty one; the reader's
// message after what was read.
template <class T>
errs::Status read(const json& v, T& out, std::string_view what) {
  // Emptied before reading, so nothing the caller had in it can survive into the new value.
  out = T{};
  if (v.is_null()) return {};
  if (auto st = decode(v, out); !st)
    return errs::Error(fmt::format("{}: {}", what, st.error().message()));
  return {};
}

std::string names(const std::vector<engine::GradeVersion>& list) {
  std::string out;
  for (const auto& v : list) out += (out.empty() ? "" : ", ") + v.name;
  return out;
}

}  // namespace

// Copies the clip's nodes and finds the one that the argument called name points to. With an empty
// name no node is looked up and place stays 0 without a meaning; nodeAdd uses it that way, just
// for the copy.
errs::Result<Nodes> nodesOf(const engine::Clip& c, const Args& args, std::string_view name) {
  Nodes n{c.secondaries, 0};
  if (name.empty()) return n;
  const double node = std::trunc(numOf(arg(args, name)));
  if (node == 1)
    return errs::Error(
        "node 1 is the clip's own grade: grade.primary, grade.wheels, grade.curves and grade.lut "
        "change it");
  const std::size_t last = n.list.size() + 1;
  // Node numbers start at 2 in the list: with three nodes last is 4, and node 4 is index 2. A clip
  // without nodes has last 1, so no number passes. The negated test also refuses NaN.
  if (!(node >= 2 && node <= static_cast<double>(last)))
    return errs::Error(fmt::format(
        "{} has nodes 1 to {}: inspect what=clip lists them under secondaries, node 2 first",
        nameOf(c), last));
  n.place = static_cast<std::size_t>(node) - 2;
  return n;
}

// Changes only what the arguments name. On an error the node may be partly changed already, so
// callers return the error and drop their copy.
errs::Status nodeFrom(engine::Secondary& node, const Args& args) {
  if (given(args, "grade")) {
    engine::Grade g;
    if (auto st = read(arg(args, "grade"), g, "grade"); !st) return st;
    node.grade = std::move(g);
  }
  if (given(args, "key")) {
    const json& v = arg(args, "key");
    // A null key takes the key off, while a missing one leaves it. Null masks likewise end up as
    // an empty list, and a null grade as the default one.
    if (v.is_null()) {
      node.key.reset();
    } else {
      engine::Qualifier q;
      if (auto st = read(v, q, "key"); !st) return st;
      node.key = q;
    }
  }
  if (given(args, "masks")) {
    std::vector<engine::Mask> masks;
    if (auto st = read(arg(args, "masks"), masks, "masks"); !st) return st;
    node.masks = std::move(masks);
  }
  // A value of another type, or none, leaves the field as it was; the same holds for mode, off and
  // label.
  if (const json& v = arg(args, "invert"); v.is_boolean()) node.invert = v.get<bool>();
  if (const json& v = arg(args, "mode"); v.is_string()) {
    node.mode = v.get<std::string>();
    // Serial is stored as the empty mode.
    if (node.mode == "serial") node.mode.clear();
  }
  // A node's mix of 0 reads as full strength.
  if (given(args, "mix")) {
    const double mix = numOf(arg(args, "mix"));
    node.mix = mix >= 1 ? 0 : mix;
  }
  if (const json& v = arg(args, "off"); v.is_boolean()) node.off = v.get<bool>();
  if (const json& v = arg(args, "label"); v.is_string()) node.label = v.get<std::string>();
  return {};
}

// A snapshot of the clip's present grade and nodes, under the name of the version it shows.
engine::GradeVersion version(const engine::Clip& c) {
  engine::GradeVersion v;
  v.name = c.version;
  v.grade = c.grade;
  v.nodes = c.secondaries;
  return v;
}

// The clip's versions, with the shown one brought up to date from the clip. If the stored A has
// exposure 0.1 and the clip showing A now has 0.4, the returned A has 0.4. Without this, changes
// made since A was stored would be lost on switching away. If no entry has the shown name, the
// list comes back unchanged.
std::vector<engine::GradeVersion> keep(const engine::Clip& c) {
  std::vector<engine::GradeVersion> list = c.versions;
  for (auto& v : list)
    if (v.name == c.version) {
      v = version(c);
      break;
    }
  return list;
}

// Replaces grade and nodes together. Leaving nodes out sends an empty list, which clears those the
// clip had.
Lowered gradeSet(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  engine::Grade g;
  if (auto st = read(arg(args, "grade"), g, "grade"); !st) return st.error();
  std::vector<engine::Secondary> nodes;
  if (const json& v = arg(args, "nodes"); !v.is_null())
    if (auto st = read(v, nodes, "nodes"); !st) return st.error();
  engine::Op op = setOn(**c);
  op.grade.emplace(std::move(g));
  op.secondaries = std::move(nodes);
  return one(std::move(op));
}

Lowered nodeAdd(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  auto n = nodesOf(**c, args);
  if (!n) return n.error();
  engine::Secondary node;
  if (auto st = nodeFrom(node, args); !st) return st.error();
  std::size_t place = n->list.size();
  // Without a place the node goes to the end; 2 puts it in front of the others.
  if (const json& at = arg(args, "at"); !at.is_null()) place = placeOf(at, n->list.size());
  n->list.insert(n->list.begin() + static_cast<std::ptrdiff_t>(place), std::move(node));
  return setNodes(**c, std::move(n->list));
}

Lowered nodeSet(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  auto n = nodesOf(**c, args, "node");
  if (!n) return n.error();
  // Edits the node within the copied list, so its fields that aren't named, and the other nodes,
  // go back as they were.
  if (auto st = nodeFrom(n->list[n->place], args); !st) return st.error();
  return setNodes(**c, std::move(n->list));
}

Lowered nodeConnect(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  auto n = nodesOf(**c, args, "node");
  if (!n) return n.error();
  auto& list = n->list;
  // Only mode is passed on, so no other argument of the call can change the node.
  if (auto st = nodeFrom(list[n->place], Args{{"mode", arg(args, "mode")}}); !st) return st.error();
  if (const json& to = arg(args, "to"); !to.is_null()) {
    // Taken out before the new place is worked out, so that place counts in the shortened list.
    // With three nodes, moving node 2 to 4 leaves two, gives index 2, and the node ends up as node
    // 4.
    engine::Secondary moved = std::move(list[n->place]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(n->place));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(placeOf(to, list.size())),
                std::move(moved));
  }
  return setNodes(**c, std::move(list));
}

Lowered nodeRemove(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  auto n = nodesOf(**c, args, "node");
  if (!n) return n.error();
  // The nodes after it move up, so each of their numbers drops by one.
  n->list.erase(n->list.begin() + static_cast<std::ptrdiff_t>(n->place));
  return setNodes(**c, std::move(n->list));
}

Lowered versionAdd(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  const engine::Clip& clip = **c;
  // Trimmed before the comparison, so " A " clashes with an existing A.
  const std::string name = textfmt::TrimSpace(str(arg(args, "name")));
  for (const auto& v : clip.versions)
    if (v.name == name)
      return errs::Error(fmt::format("{} already has a version {}: grade.version_use shows it",
                                     nameOf(clip), textfmt::Quote(name)));
  const bool blank = arg(args, "blank").is_boolean() && arg(args, "blank").get<bool>();
  engine::GradeVersion added = version(clip);
  added.name = name;
  if (blank) {
    added.grade.reset();
    added.nodes.clear();
  }
  // The shown version is saved first, because the command below makes the new one the shown
  // version.
  std::vector<engine::GradeVersion> list = keep(clip);
  list.push_back(std::move(added));
  engine::Op op = setOn(clip);
  op.versions = std::move(list);
  op.version = name;
  // A blank version has to clear the clip itself too. Otherwise the clip already looks like the
  // new version, and its grade and nodes needn't be sent.
  if (blank) {
    op.grade.emplace();
    op.secondaries.emplace();
  }
  return one(std::move(op));
}

Lowered versionUse(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  const engine::Clip& clip = **c;
  const std::string name = str(arg(args, "name"));
  // Searching the updated list means that choosing the version already shown keeps the clip's
  // current look instead of going back to the stored one.
  std::vector<engine::GradeVersion> list = keep(clip);
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const engine::GradeVersion& v) { return v.name == name; });
  if (it == list.end())
    return errs::Error(fmt::format("{} has no version {}; its versions: {}", nameOf(clip),
                                   textfmt::Quote(name), names(list)));
  engine::Op op = setOn(clip);
  // A version without a grade sends the default one, so the grade of the previous version doesn't
  // stay on the clip.
  op.grade.emplace(it->grade ? *it->grade : engine::Grade{});
  op.secondaries = it->nodes;
  // Moved only after the grade and nodes are read, since the iterator points into this list.
  op.versions = std::move(list);
  op.version = name;
  return one(std::move(op));
}

Lowered versionRemove(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  const engine::Clip& clip = **c;
  const std::string name = str(arg(args, "name"));
  std::vector<engine::GradeVersion> list = clip.versions;
  const auto gone =
      std::erase_if(list, [&](const engine::GradeVersion& v) { return v.name == name; });
  if (gone == 0)
    return errs::Error(fmt::format("{} has no version {}", nameOf(clip), textfmt::Quote(name)));
  engine::Op op = setOn(clip);
  op.versions = std::move(list);
  // Removing the shown version only clears the name. Grade and nodes aren't in the command, so the
  // clip keeps its look without belonging to a version.
  if (name == clip.version) op.version = "";
  return one(std::move(op));
}

}  // namespace tulvo::registry
