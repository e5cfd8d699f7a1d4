/*
 * Turns an op's arguments into engine commands, and leads from a command back to its ops.
 * OpDef::Lower refuses service ops, fills defaults into a copy of the arguments, then hands them
 * to the op's Build function or to lowerFields, which assembles one JSON object and decodes it.
 * lowersTo reads the same destination paths the other way, and OpsOfCommand relies on it to pick
 * the ops that set a given field.
 */
#include "internal/engine/registry/lower.h"

#include <algorithm>
#include <map>
#include <utility>

#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// Without a dot, find gives npos and substr returns the whole path.
std::string_view firstPart(std::string_view path) { return path.substr(0, path.find('.')); }

std::string_view pathOf(const Param& p) { return p.Dest.empty() ? p.Name : p.Dest; }

}  // namespace

Args withDefaults(const std::vector<Param>& params, const Args& args) {
  Args out = args;
  for (const auto& p : params) {
    // A Kept default is left out, so an omitted argument adds nothing to the command.
    if (p.Default.is_null() || p.Kept) continue;
    auto it = out.find(p.Name);
    if (it == out.end())
      out.emplace(p.Name, p.Default);
    else if (it->second.is_null())
      it->second = p.Default;
  }
  return out;
}

json fresh(const json& v) {
  if (!v.is_object()) return v;
  json out = json::object();
  for (const auto& [k, e] : v.items()) out[k] = fresh(e);
  return out;
}

void setPath(json& object, std::string_view path, json value) {
  auto dot = path.find('.');
  std::string head(path.substr(0, dot));
  if (dot == std::string_view::npos) {
    object[head] = std::move(value);
    return;
  }
  json& inner = object[head];
  // A key just made by operator[] is null, so this covers a missing object as well as a number or
  // text in the way.
  if (!inner.is_object()) inner = json::object();
  setPath(inner, path.substr(dot + 1), std::move(value));
}

errs::Result<engine::Op> lowerFields(const std::string& command,
                                     const std::map<std::string, Value>& fixed,
                                     const std::vector<Param>& params, const Args& args) {
  json cmd = json::object();
  cmd["op"] = command;
  // Fixed fields go in first so that an argument can overwrite them: an amount of 0.8 replaces a
  // fixed 0.1 while the rest of that effect stays.
  for (const auto& [path, v] : fixed) setPath(cmd, path, fresh(v));
  for (const auto& p : params) {
    const json& v = arg(args, p.Name);
    if (v.is_null()) continue;
    std::string_view path = pathOf(p);
    // A path of "-" marks an argument that is accepted but not sent.
    if (path == "-") continue;
    setPath(cmd, path, v);
  }
  engine::Op op;
  if (auto st = decode(cmd, op); !st) return errs::Error(command + ": " + st.error().message());
  return op;
}

Lowered OpDef::Lower(const engine::Timeline& t, const engine::Sources& sources,
                     const Args& args) const {
  if (Call)
    return OpError{Name, "", Name + " is not an edit of the timeline",
                   "call it from Python (tulvo.ops." + Name + ") or the tool that does it"}
        .error();
  Args full = withDefaults(params(), args);
  if (Build) return Build(t, sources, full);
  auto op = lowerFields(Engine, Fixed, params(), full);
  if (!op) return op.error();
  return std::vector<engine::Op>{std::move(*op)};
}

bool OpDef::lowersTo(std::string_view field) const {
  // Address fields say where an edit lands, not what it changes, so they would match almost any
  // op.
  for (auto a : addressFields)
    if (a == field) return false;
  for (const auto& [path, v] : Fixed)
    if (firstPart(path) == field) return true;
  for (const auto& p : params())
    if (firstPart(pathOf(p)) == field) return true;
  return false;
}

std::vector<std::string> OpsOfCommand(std::string_view command,
                                      const std::vector<std::string>& argNames) {
  std::vector<OpRef> ops;
  for (const auto& o : All())
    if (!o->Call && o->Engine == command) ops.push_back(o);

  std::vector<std::string> exact;
  for (const auto& o : ops) {
    // A Build function makes its commands in code, so the params' paths don't tell which fields it
    // sets.
    if (o->Build) continue;
    if (std::any_of(argNames.begin(), argNames.end(),
                    [&](const std::string& a) { return o->lowersTo(a); }))
      exact.push_back(o->Name);
  }
  // Ops that set a named field replace the wider list instead of leading it.
  if (!exact.empty()) return exact;

  std::map<std::string, std::size_t> perDomain;
  for (const auto& o : ops) ++perDomain[o->Domain];
  std::vector<std::string> out;
  for (const auto& o : ops) {
    // With more ops than the limit, a domain collapses to one entry: four fixture ops become
    // "fixture.*", kept once by the search below.
    std::string name = perDomain[o->Domain] > mostOpsNamedPerDomain ? o->Domain + ".*" : o->Name;
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  }
  return out;
}

}  // namespace tulvo::registry
