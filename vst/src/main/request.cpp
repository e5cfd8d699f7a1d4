/*
 * Turns one request line into a typed request or into the reason it is refused. ReadReq has the
 * line parsed into a tree, then decode picks the request by "op" and reads its members through the
 * lookup and type helpers. Those refuse by throwing, and ReadReq turns the throw into an error
 * value. Members that a request doesn't use are ignored, though a repeated key is still refused.
 */
#include "vst/src/main/request.h"

#include <charconv>
#include <limits>

namespace tulvo::vst {
namespace {

using Kind = JsonTree::Kind;

// Carries the reason up to ReadReq from whatever depth found it. It doesn't derive from
// std::exception, so a handler for that type would miss it.
struct Refused {
  std::string reason;
};

[[noreturn]] void refuse(std::string reason) { throw Refused{std::move(reason)}; }

std::string found(const JsonTree& v) {
  switch (v.kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return v.flag ? "boolean `true`" : "boolean `false`";
    case Kind::integer:
      return "integer `" + std::to_string(v.integer) + "`";
    case Kind::unsignedInteger:
      return "integer `" + std::to_string(v.unsignedInteger) + "`";
    case Kind::number:
      return "floating point `" + v.text + "`";
    case Kind::string:
      return "string \"" + v.text + "\"";
    case Kind::array:
      return "a sequence";
    case Kind::object:
      return "a map";
  }
  // Each case above returns, so only a kind outside the enumerators gets here.
  return "a value";
}

// A null key leaves out the "at" part, as for the request itself, which has no name.
[[noreturn]] void wrongType(const JsonTree& v, const char* expected, const char* key) {
  std::string at = key ? std::string(" at `") + key + "`" : "";
  refuse("invalid type: " + found(v) + ", expected " + expected + at);
}

// Refuses any key given twice: no request may name one member two ways.
void refuseDuplicates(const JsonTree& v, const char* within) {
  // member stops at the first match, so this must run before any lookup. Only the keys of v itself
  // are compared, not those of nested objects.
  for (std::size_t a = 0; a < v.keys.size(); ++a)
    for (std::size_t b = a + 1; b < v.keys.size(); ++b)
      if (v.keys[a] == v.keys[b])
        refuse("duplicate field `" + v.keys[a] + "`" +
               (within ? std::string(" in `") + within + "`" : ""));
}

// keys[k] names items[k]. The pointer leads into v and is good only while the tree lives.
const JsonTree* member(const JsonTree& v, const char* key) {
  for (std::size_t k = 0; k < v.keys.size(); ++k)
    if (v.keys[k] == key) return &v.items[k];
  return nullptr;
}

const JsonTree& required(const JsonTree& v, const char* key) {
  const JsonTree* m = member(v, key);
  if (!m) refuse(std::string("missing field `") + key + "`");
  return *m;
}

std::string text(const JsonTree& v, const char* key) {
  if (v.kind != Kind::string) wrongType(v, "a string", key);
  return v.text;
}

// A negative count such as -1 has the signed kind and is refused here, never wrapped to a huge
// one.
std::uint64_t u64(const JsonTree& v, const char* key) {
  if (v.kind != Kind::unsignedInteger) wrongType(v, "u64", key);
  return v.unsignedInteger;
}

// Whole numbers come as integers and others as text, so 48000 and 48000.5 both pass. Integers
// beyond 2^53 may be rounded.
double f64(const JsonTree& v, const char* key) {
  if (v.kind == Kind::unsignedInteger) return static_cast<double>(v.unsignedInteger);
  if (v.kind == Kind::integer) return static_cast<double>(v.integer);
  if (v.kind != Kind::number) wrongType(v, "f64", key);
  double d = 0;
  auto [end, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), d);
  // Past the double range the nearest value is infinity or zero.
  if (ec == std::errc::result_out_of_range) return std::stod(v.text);
  if (ec != std::errc{} || end != v.text.data() + v.text.size()) wrongType(v, "f64", key);
  return d;
}

Req decode(const JsonTree& v) {
  if (v.kind != Kind::object) wrongType(v, "an object", nullptr);
  refuseDuplicates(v, nullptr);
  std::string op = text(required(v, "op"), "op");
  if (op == "hello") return Hello{};
  if (op == "scan") {
    Scan s;
    if (const JsonTree* dirs = member(v, "dirs")) {
      if (dirs->kind != Kind::array) wrongType(*dirs, "a sequence", "dirs");
      for (const JsonTree& d : dirs->items) s.dirs.push_back(text(d, "dirs"));
    }
    return s;
  }
  if (op == "render") {
    Render r;
    r.plugin = text(required(v, "plugin"), "plugin");
    if (const JsonTree* params = member(v, "params")) {
      // An explicit null is refused here; only leaving params out keeps the empty object.
      if (params->kind != Kind::object) wrongType(*params, "a map", "params");
      refuseDuplicates(*params, "params");
      r.params = *params;
    }
    r.rate = f64(required(v, "rate"), "rate");
    r.frames = u64(required(v, "frames"), "frames");
    r.shm = text(required(v, "shm"), "shm");
    r.in = u64(required(v, "in"), "in");
    r.out = u64(required(v, "out"), "out");
    // The host layer counts frames in a signed 32-bit integer.
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    // Keeps the later cast to std::int32_t exact: 2147483647 passes, 2147483648 is refused.
    if (r.frames > most)
      refuse("invalid value: integer `" + std::to_string(r.frames) + "`, expected at most " +
             std::to_string(most) + " frames");
    return r;
  }
  refuse("unknown variant `" + op + "`, expected one of `hello`, `scan`, `render`");
}

}  // namespace

errs::Result<Req> ReadReq(std::string_view line) {
  auto tree = gpu::ParseTree(line);
  if (!tree) return tree.error();
  try {
    return decode(*tree);
  } catch (const Refused& r) {
    return errs::Error(r.reason);
  }
}

}  // namespace tulvo::vst
