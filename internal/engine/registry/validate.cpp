/*
 * Checks the arguments of a call against the params an operation declares, and words the refusals.
 * Validate looks for unknown fields first, then takes the params in declared order and hands each
 * given value to checkValue. That function calls itself for list items and goes back to Validate
 * for the fields of an object, so nested faults are reported in the same form. The first fault
 * ends the check. Names that match nothing go through nearest, which adds suggestions to the hint.
 */
#include "internal/engine/registry/validate.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "internal/engine/registry/keywords.h"
#include "internal/engine/registry/lower.h"
#include "internal/engine/registry/registry.h"
#include "internal/jsonform/writer.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

std::string join(const std::vector<std::string>& words, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += sep;
    out += words[i];
  }
  return out;
}

// Refusals quote the value as JSON, so text shows up with its quotes: not "zoom".
std::string jsonText(const json& v) {
  std::string out;
  jsonform::Writer w(out);
  w.any(v);
  return out;
}

// A float with no fraction counts as whole, so 48.0 passes and 0.5 does not. The finite check is
// needed because infinity equals its own truncation.
bool isWhole(const json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  double d = v.get<double>();
  return std::isfinite(d) && std::trunc(d) == d;
}

// An empty string is blank too, since all_of holds on an empty range.
bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  });
}

std::string withUnit(std::string kind, const Param& p) {
  if (!p.Unit.empty()) kind += " (" + p.Unit + ")";
  return kind;
}

OpError refusal(const std::string& op, const Param& p, std::string msg) {
  return OpError{op, p.Name, std::move(msg), p.Name + ": " + p.Doc};
}

OpError wrongKind(const std::string& op, const Param& p, const std::string& kind, const json& v) {
  return refusal(op, p, fmt::format("{}.{} is {}, not {}", op, p.Name, kind, jsonText(v)));
}

// Both bounds are inclusive and either may be missing. With 1 to 4 declared, 4 passes and 5 gives
// "is 1 to 4, not 5".
std::optional<OpError> inRange(const std::string& op, double n, const Param& p) {
  bool low = p.Min && n < *p.Min;
  bool high = p.Max && n > *p.Max;
  if (!low && !high) return std::nullopt;
  std::string range;
  if (p.Min && p.Max)
    range = trimNum(*p.Min) + " to " + trimNum(*p.Max);
  else if (p.Min)
    range = "at least " + trimNum(*p.Min);
  else
    range = "at most " + trimNum(*p.Max);
  std::string unit = p.Unit.empty() ? "" : " (" + p.Unit + ")";
  return refusal(op, p, fmt::format("{}.{} is {}{}, not {}", op, p.Name, range, unit, trimNum(n)));
}

// An item type other than these four, or none at all, is checked as a number.
std::string itemType(const std::string& items) {
  if (items == "int" || items == "list" || items == "object" || items == "string") return items;
  return "number";
}

// Decodes UTF-8 without ever failing: a byte that does not start a complete sequence stands for
// itself, and the loop still moves on by one. The bytes C3 A9 become E9: C3 keeps its low five
// bits, 3, and 3 shifted by six plus 29 hex gives E9.
std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is read as a single byte, so the loop below stays
    // inside it.
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) {
        n = 1;
        cp = c;
        break;
      }
      cp = cp << 6 | (b & 0x3F);
    }
    out.push_back(cp);
    i += n;
  }
  return out;
}

}  // namespace

// Rounds to four decimals and drops what says nothing: 0.5000 becomes 0.5, and 20.0000 becomes 20.
std::string trimNum(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s(buf);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The point can only go once the zeros behind it are gone, and it stops the stripping from
    // reaching the zero of 20.
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

// Mandatory fields come first, the optional ones after them with a question mark, as in kind and
// dir? for transform.motion.
std::string OpDef::FieldNames() const {
  std::vector<std::string> names;
  for (const auto& p : params())
    if (p.Required) names.push_back(p.Name);
  for (const auto& p : params())
    if (!p.Required) names.push_back(p.Name + "?");
  return join(names, ", ");
}

// Besides the operation's own fields, op and the names in extra are let through. A null counts as
// not given: it is refused for a mandatory field and skipped for an optional one. Defaults are not
// filled in, but args can change in one case, below.
std::optional<OpError> OpDef::Validate(Args& args, const std::vector<std::string>& extra) const {
  for (const auto& [key, v] : args) {
    if (key == "op" || Takes(key) || std::find(extra.begin(), extra.end(), key) != extra.end())
      continue;
    return OpError{Name, key, fmt::format("{} has no field {}", Name, textfmt::Quote(key)),
                   "Its fields: " + FieldNames() + nearest(key, paramNames())};
  }
  for (const auto& p : params()) {
    auto it = args.find(p.Name);
    if (it == args.end() || it->second.is_null()) {
      if (p.Required)
        return OpError{Name, p.Name, fmt::format("{} needs {} ({})", Name, p.Name, p.Doc),
                       "Its fields: " + FieldNames()};
      continue;
    }
    // This is a reference into args, so the replacement below is what the caller goes on with.
    json& v = it->second;
    // false for a track documented "or - to leave it out" means leave it out.
    if (v.is_boolean() && !v.get<bool>() && p.Type == "string" &&
        p.Doc.find("or - to") != std::string::npos)
      v = "-";
    if (auto e = checkValue(Name, v, p)) return e;
  }
  return std::nullopt;
}

std::optional<OpError> checkValue(const std::string& op, json& v, const Param& p) {
  const std::string& t = p.Type;
  if (t == "bool") {
    if (!v.is_boolean()) return wrongKind(op, p, "true or false", v);
  } else if (t == "enum") {
    if (!v.is_string()) return wrongKind(op, p, "one of " + join(p.Enum, ", "), v);
    const std::string& word = v.get_ref<const std::string&>();
    // An empty word is accepted only where the param says that empty unsets it.
    if (!(word.empty() && p.EmptyUnsets) &&
        std::find(p.Enum.begin(), p.Enum.end(), word) == p.Enum.end())
      return wrongKind(op, p, "one of " + join(p.Enum, ", "), v);
  } else if (t == "list") {
    if (!v.is_array()) return wrongKind(op, p, "a list", v);
    // Items are checked through a param made up for them, named like path[], which is how a
    // message comes to say track.apply.path[]. The list's Min and Max bound each item, not the
    // length.
    Param item;
    item.Name = p.Name + "[]";
    item.Type = itemType(p.Items);
    item.Fields = p.Fields;
    item.Doc = p.Doc;
    item.Min = p.Min;
    item.Max = p.Max;
    for (auto& e : v)
      if (auto err = checkValue(op, e, item)) return err;
  } else if (t == "clips") {
    // The test for empty is needed, because all_of would accept a list without ids.
    bool ok = v.is_array() && !v.empty() &&
              std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_string(); });
    if (!ok) return wrongKind(op, p, "a list of clip ids", v);
  } else if (t == "color") {
    bool ok = false;
    if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      // The word none is a colour only for a param that lists it among its words.
      ok = RE2::FullMatch(s, hexRe()) ||
           (s == "none" && std::find(p.Enum.begin(), p.Enum.end(), "none") != p.Enum.end());
    }
    if (!ok) return wrongKind(op, p, "a colour as #rrggbb", v);
  } else if (t == "object") {
    if (!v.is_object()) return wrongKind(op, p, "an object", v);
    if (!p.Fields.empty()) {
      // The object is treated as a small operation of its own, so unknown and missing fields
      // inside it are caught by the same rules. An object without declared fields passes as it is.
      OpDef inner;
      inner.Name = op + "." + p.Name;
      inner.Params = p.Fields;
      return inner.Validate(v.get_ref<json::object_t&>());
    }
  } else if (t == "number") {
    if (!v.is_number()) return wrongKind(op, p, withUnit("a number", p), v);
    return inRange(op, v.get<double>(), p);
  } else if (t == "int" || t == "frames" || t == "src_frames") {
    if (!isWhole(v)) return wrongKind(op, p, withUnit("a whole number", p), v);
    return inRange(op, v.get<double>(), p);
  } else if (t == "src" || t == "clip" || t == "path" || t == "track") {
    if (!v.is_string()) return wrongKind(op, p, "text", v);
    if (blank(v.get_ref<const std::string&>())) return wrongKind(op, p, "named", v);
  } else if (t == "string") {
    if (!v.is_string()) return wrongKind(op, p, "text", v);
  }
  return std::nullopt;
}

// Edit distance with a single row kept instead of the whole table. It counts code points, so an
// accented letter is one edit and not two; color and colour are 1 apart.
std::size_t lev(std::string_view a, std::string_view b) {
  auto x = codePoints(a);
  auto y = codePoints(b);
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      // The old value is saved before it is overwritten, as the next column needs it as its
      // diagonal.
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[y.size()];
}

// The result starts with a full stop and a space so that it can be appended to a hint, and it is
// empty when nothing is near. Synonyms count as distance 0 and at most three names are shown.
std::string nearest(std::string_view word, const std::vector<std::string>& names) {
  struct Candidate {
    std::string name;
    std::size_t dist;
  };
  std::vector<Candidate> found;
  auto has = [&](const std::string& n) {
    return std::any_of(found.begin(), found.end(), [&](const Candidate& c) { return c.name == n; });
  };
  const auto& aliases = synonyms();
  if (auto it = aliases.find(textfmt::Lower(word)); it != aliases.end())
    for (const auto& n : it->second)
      if (std::find(names.begin(), names.end(), n) != names.end() && !has(n))
        found.push_back({n, 0});
  // Longer words may be further off: up to 8 bytes allow 2 edits, 12 bytes allow 4.
  std::size_t most = std::max<std::size_t>(2, word.size() / 3);
  for (const auto& n : names) {
    std::size_t d = lev(word, n);
    // A name that contains the word, or is contained in it, counts as 1 away: pos is 2 edits from
    // pos_x but ranks as 1.
    if (d > 1 && (n.find(word) != std::string::npos || word.find(n) != std::string_view::npos))
      d = 1;
    if (d <= most && !has(n)) found.push_back({n, d});
  }
  if (found.empty()) return "";
  // The sort is stable, so names at the same distance keep the order they were found in, synonyms
  // first.
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.dist < b.dist; });
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < found.size() && i < 3; ++i) shown.push_back(found[i].name);
  return ". Did you mean " + join(shown, " or ") + "?";
}

// A name that is really an engine command gets its own answer, pointing to the operations that do
// its job. Any other name is compared with those in the current registry.
OpError UnknownOp(std::string_view name, const std::vector<std::string>& argNames) {
  OpError e;
  e.Op = std::string(name);
  auto ops = OpsOfCommand(name, argNames);
  if (!ops.empty()) {
    e.Msg = fmt::format(
        "there is no op {}: it is an engine command, which only a script sends "
        "(tl.apply)",
        textfmt::Quote(name));
    e.Hint = ops.size() == 1 ? "The op that does its job is " + ops[0]
                             : "The ops that do its job: " + join(ops, ", ") +
                                   "; inspect what=ops q=<what to change> finds the one";
    return e;
  }
  e.Msg = fmt::format("there is no op {}", textfmt::Quote(name));
  std::vector<std::string> all;
  for (const auto& o : current()->list) all.push_back(o->Name);
  std::string near = nearest(name, all);
  // The suggestion is made to follow other text; here it opens the hint, so its first two
  // characters are cut off.
  e.Hint = near.empty() ? "inspect what=ops lists them; q= searches"
                        : near.substr(2) + " inspect what=ops lists them; q= searches";
  return e;
}

}  // namespace tulvo::registry
