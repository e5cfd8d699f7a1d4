/*
 * Reports the states of the runtime components and hands requests to get or remove them to the
 * host's manager, Rt. Rt may be null: the list is then empty and a removal is refused. After a get
 * or a removal the states are read again, so the answer shows them as they are after the call.
 */
#include "internal/server/routes/runtime_routes.h"

#include "internal/agent/look.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {

using nlohmann::json;

namespace {

// Starts as an array, so that without a manager the page gets [] and not null.
json components(const Server& s) {
  json list = json::array();
  if (s.host->Rt)
    for (auto& state : s.host->Rt->Status()) list.push_back(state);
  return list;
}

// The text member of an object, else "".
std::string text(const json& j, const char* key) {
  auto it = j.is_object() ? j.find(key) : j.end();
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

void runtimeState(const Server& s, Response& res, Request&) {
  // An empty path means that nothing was found. This doesn't depend on the manager.
  std::string claude = agent::Look("claude");
  WriteJSON(res, json{{"components", components(s)},
                      {"managed", s.host->Rt != nullptr},
                      {"claude", {{"installed", !claude.empty()}, {"path", claude}}}});
}

void runtimeGet(const Server& s, Response& res, Request& req) {
  json body;
  std::vector<std::string> names;
  // A body that can't be read, or names that aren't an array, count as no names given.
  if (ReadJSON(req, body) && body.is_object() && body.contains("names") && body["names"].is_array())
    for (auto& n : body["names"])
      if (n.is_string()) names.push_back(n);
  json known = components(s);
  // "all" has this meaning only when alone; beside other names it is looked up as a component's
  // name.
  if (names.empty() || (names.size() == 1 && names[0] == "all")) {
    names.clear();
    for (auto& c : known)
      if (text(c, "kind") != "agent") names.push_back(text(c, "name"));
  }
  // Every name is checked before Get runs, so one unknown name keeps the known ones from being
  // fetched too.
  for (auto& name : names) {
    bool listed = false;
    for (auto& c : known) listed = listed || text(c, "name") == name;
    if (!listed) return FailAs(res, 400, "", "no component " + name);
  }
  if (s.host->Rt && !names.empty()) s.host->Rt->Get(names);
  WriteJSON(res, json{{"components", components(s)}});
}

void runtimeRemove(const Server& s, Response& res, Request& req) {
  json body;
  // Unlike a get, a removal needs a readable body, and this is checked before the manager is.
  if (auto st = ReadJSON(req, body); !st) return Fail(res, 400, st.error().message());
  std::string name = text(body, "name");
  if (!s.host->Rt) return Fail(res, 409, "no such component");
  if (auto st = s.host->Rt->Remove(name); !st) return Fail(res, 409, st.error().message());
  WriteJSON(res, json{{"components", components(s)}});
}

}  // namespace tulvo::server
