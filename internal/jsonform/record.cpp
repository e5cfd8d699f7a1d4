/*
 * Reads single JSON values into plain members for the record templates and words the errors. Each
 * reader returns on null with the member as it was, and assigns only after its checks have passed.
 * A failure goes through fail, which throws ReadFailure for fromValue to turn into an error
 * status.
 */
#include "internal/jsonform/record.h"

#include <algorithm>
#include <charconv>

#include "internal/jsonform/bounded.h"

namespace tulvo::jsonform {
namespace detail {

// The links run from the value up to the root, so they are gathered first and then written
// backwards: key "tracks", index 2, key "id" gives tracks[2].id.
std::string Where::text() const {
  std::vector<const Where*> chain;
  for (const Where* w = this; w; w = w->up) chain.push_back(w);
  std::string s;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->key) {
      if (!s.empty()) s += '.';
      s += (*it)->key;
    } else {
      s += '[' + std::to_string((*it)->index) + ']';
    }
  }
  return s;
}

void fail(const Where* at, const std::string& msg) {
  // A null at means the document's root, which has no path to put before the message.
  throw ReadFailure{at ? at->text() + ": " + msg : msg};
}

namespace {

const char* kindOf(const nlohmann::json& j) {
  if (j.is_number()) return "a number";
  if (j.is_string()) return "a text";
  if (j.is_boolean()) return "true or false";
  if (j.is_array()) return "a list";
  if (j.is_object()) return "an object";
  return "null";
}

}  // namespace

void wrongType(const nlohmann::json& j, const char* want, const Where* at) {
  fail(at, std::string("want ") + want + ", not " + kindOf(j));
}

namespace {

[[noreturn]] void outOfRange(const Where* at, const std::string& number) {
  fail(at, number + " is out of range (at most " + std::to_string(kMaxInt) + " either way)");
}

}  // namespace

void readInt(const nlohmann::json& j, int64_t& v, const Where* at) {
  if (j.is_null()) return;
  // Must come before the signed test, which also holds for unsigned values; read as int64_t, a
  // number above its range would turn negative and pass as small.
  if (j.is_number_unsigned()) {
    uint64_t u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(kMaxInt)) outOfRange(at, std::to_string(u));
    v = static_cast<int64_t>(u);
  } else if (j.is_number_integer()) {
    int64_t i = j.get<int64_t>();
    if (i > kMaxInt || i < -kMaxInt) outOfRange(at, std::to_string(i));
    v = i;
  } else if (j.is_number_float()) {
    double d = j.get<double>();
    std::string text;
    appendNumber(text, d);
    // 3.0 and 1e3 are taken as 3 and 1000, while 2.5 is refused. Infinity equals its own floor, so
    // it needs the finite test.
    if (!std::isfinite(d) || std::floor(d) != d) fail(at, "want a whole number, not " + text);
    // Checked before the cast, which is undefined for a double beyond int64_t. kMaxInt is a power
    // of two, so it is exact as a double.
    if (std::fabs(d) > static_cast<double>(kMaxInt)) outOfRange(at, text);
    v = static_cast<int64_t>(d);
  } else {
    wrongType(j, "a whole number", at);
  }
}

void readNumber(const nlohmann::json& j, double& v, const Where* at) {
  if (j.is_null()) return;
  if (!j.is_number()) wrongType(j, "a number", at);
  // Integers are accepted too and converted to double.
  double d = j.get<double>();
  if (!std::isfinite(d)) fail(at, "the number is too large");
  v = d;
}

void readBool(const nlohmann::json& j, bool& v, const Where* at) {
  if (j.is_null()) return;
  if (!j.is_boolean()) wrongType(j, "true or false", at);
  v = j.get<bool>();
}

void readString(const nlohmann::json& j, std::string& v, const Where* at) {
  if (j.is_null()) return;
  if (!j.is_string()) wrongType(j, "a text", at);
  v = j.get_ref<const std::string&>();
}

}  // namespace detail

errs::Result<nlohmann::json> parse(std::string_view text) {
  return parseAs<nlohmann::json>(text);
}

}  // namespace tulvo::jsonform
