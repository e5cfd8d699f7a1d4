/*
 * Turns one line of JSON into a Req, or into a message that says why it can't. decodeRequest
 * parses the line, looks for the one op, then walks the members a second time and hands those the
 * op knows to member, which checks the JSON kind and stores the value. Faults travel up as an
 * optional string, nullopt meaning success. After a fault the Req may be half filled, so it counts
 * only when nullopt comes back.
 */
#include "ofx/src/main/request.h"

#include <charconv>
#include <set>

namespace tulvo::ofx {
namespace {

std::string ticked(std::string_view s) {
  std::string out(1, '`');
  out += s;
  out += '`';
  return out;
}

// What was found, in the words of the decoder's messages.
std::string found(const Json& v) {
  switch (v.kind) {
    case Json::Null: return "null";
    case Json::Bool: return std::string("boolean ") + (v.boolean ? "`true`" : "`false`");
    case Json::Number:
      return (isIntegerForm(v.text) ? "integer " : "floating point ") + ticked(numberText(v.text));
    case Json::String: return "string " + jsonQuoted(v.text);
    case Json::Array: return "sequence";
    case Json::Object: return "map";
  }
  return "";
}

std::string invalidType(const Json& v, std::string_view expected) {
  return "invalid type: " + found(v) + ", expected " + std::string(expected);
}

// The type of into sets the range, since from_chars parses straight into it: 2147483648 for an
// int32_t or -1 for a uint64_t gives "invalid value", while a string or a number not in integer
// form gives "invalid type". On a fault into keeps its old value.
template <class T>
std::optional<std::string> integer(const Json& v, std::string_view expected, T& into) {
  if (v.kind != Json::Number || !isIntegerForm(v.text)) return invalidType(v, expected);
  auto [end, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), into);
  if (ec != std::errc() || end != v.text.data() + v.text.size())
    return "invalid value: " + found(v) + ", expected " + std::string(expected);
  return std::nullopt;
}

std::optional<std::string> text(const Json& v, std::string& into) {
  if (v.kind != Json::String) return invalidType(v, "a string");
  into = v.text;
  return std::nullopt;
}

// One member of the variant into req; nullopt also for a member it lacks.
std::optional<std::string> member(const std::string& key, const Json& v, Req& req) {
  if (req.op == Req::Scan && key == "dirs") {
    if (v.kind != Json::Array) return invalidType(v, "a sequence");
    for (const Json& item : v.items) {
      // A bad item stops the list, but the folders before it are already in req.dirs.
      if (item.kind != Json::String) return invalidType(item, "a string");
      req.dirs.push_back(item.text);
    }
    return std::nullopt;
  }
  if (req.op != Req::Render) return std::nullopt;
  if (key == "plugin") return text(v, req.plugin);
  if (key == "shm") return text(v, req.shm);
  if (key == "w") return integer(v, "i32", req.w);
  if (key == "h") return integer(v, "i32", req.h);
  if (key == "in") return integer(v, "u64", req.in);
  if (key == "out") return integer(v, "u64", req.out);
  if (key == "params") {
    if (v.kind != Json::Object) return invalidType(v, "a map");
    req.params = v;
    return std::nullopt;
  }
  if (key == "project_w") return integer(v, "i32", req.projectW);
  if (key == "project_h") return integer(v, "i32", req.projectH);
  // Only the kind is checked here, so a whole number such as 24 is as good as 24.0.
  for (auto [name, into] : {std::pair{"time", &req.time}, std::pair{"fps", &req.fps},
                            std::pair{"scale_x", &req.scaleX}, std::pair{"scale_y", &req.scaleY}})
    if (key == name) {
      if (v.kind != Json::Number) return invalidType(v, "f64");
      *into = numberValue(v.text);
    }
  return std::nullopt;
}

// Must be kept in step with member: a name absent here is skipped before member sees it, and a
// name listed here without a branch there would be accepted and dropped.
bool known(Req::Op op, const std::string& key) {
  if (op == Req::Scan) return key == "dirs";
  if (op == Req::Render)
    for (const char* k : {"plugin", "params", "w", "h", "shm", "in", "out", "time", "fps",
                          "project_w", "project_h", "scale_x", "scale_y"})
      if (key == k) return true;
  return false;
}

}  // namespace

std::optional<std::string> decodeRequest(std::string_view line, Req& req) {
  Json v;
  std::string error;
  if (!readJson(line, v, error)) return error;
  // The place of a fault in the request as a whole: just past its value.
  size_t end = line.find_last_not_of(" \t\r\n");
  std::string place = " at line 1 column " + std::to_string(end + 1);
  if (v.kind != Json::Object) return invalidType(v, "internally tagged enum Req") + place;
  const Json* op = nullptr;
  // The op may stand anywhere in the object, so it is found before the other members are judged;
  // the pointer stays good because v isn't changed afterwards.
  for (const auto& [key, value] : v.members) {
    if (key != "op") continue;
    if (op) return "duplicate field `op`" + place;
    op = &value;
  }
  if (!op) return "missing field `op`" + place;
  if (op->kind != Json::String) return invalidType(*op, "variant identifier") + place;
  if (op->text == "hello") req.op = Req::Hello;
  else if (op->text == "scan") req.op = Req::Scan;
  else if (op->text == "render") req.op = Req::Render;
  else return "unknown variant " + ticked(op->text) + ", expected one of `hello`, `scan`, `render`" + place;
  // A render without params still carries a map, as member replaces this one only with another
  // object.
  req.params = Json{.kind = Json::Object};
  std::set<std::string> seen;
  for (const auto& [key, value] : v.members) {
    // Members foreign to the op are passed over, even when repeated: w in a scan is no fault.
    if (key == "op" || !known(req.op, key)) continue;
    if (!seen.insert(key).second) return "duplicate field " + ticked(key);
    if (auto fault = member(key, value, req)) return fault;
  }
  // The order of this list decides which name is reported when several are missing; the optional
  // members keep the defaults of Req.
  if (req.op == Req::Render)
    for (const char* required : {"plugin", "w", "h", "shm", "in", "out"})
      if (!seen.count(required)) return "missing field " + ticked(required);
  return std::nullopt;
}

}  // namespace tulvo::ofx
