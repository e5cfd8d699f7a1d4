/*
 * Checks given values against a plug-in's parameter list and turns them into the form that is
 * stored. ofxParams first gathers the parameters that may be set, then passes each value to
 * checked, which branches on the parameter's kind and either fills the stored value or returns
 * words for what was wanted. Those words become the end of the error message, so an empty string
 * means success. defaultOf shares the same rounding for the defaults.
 */
#include "internal/ofxplug/ofx_params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::ofxplug {

using nlohmann::json;

namespace {

// A number cut toward zero, as an integer where it fits one.
json whole(double v) {
  const double t = std::trunc(v);
  // The limit sits just under 2^63, about 9.223e18, so the cast cannot overflow. Larger values and
  // NaN stay doubles.
  if (t >= -9.2e18 && t <= 9.2e18) return int64_t(t);
  return t;
}

std::string lower(std::string s) {
  // Only ASCII letters change; bytes of other UTF-8 characters pass through untouched.
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return s;
}

// Both ends are inclusive, and a component past the end of a bound list has no bound on that side.
bool keeps(const Param& p, size_t i, double x) {
  return (i >= p.hard_min.size() || x >= p.hard_min[i]) &&
         (i >= p.hard_max.size() || x <= p.hard_max[i]);
}

// The plug-in's hard range of component i in words; "any number" when it
// has none.
std::string rangeText(const Param& p, size_t i) {
  const bool low = i < p.hard_min.size(), high = i < p.hard_max.size();
  if (low && high)
    return fmt::format("{} to {}", textfmt::ShortNumber(p.hard_min[i]),
                       textfmt::ShortNumber(p.hard_max[i]));
  if (low) return "at least " + textfmt::ShortNumber(p.hard_min[i]);
  if (high) return "at most " + textfmt::ShortNumber(p.hard_max[i]);
  return "any number";
}

// The stored form of v into stored, or what the parameter wants.
std::string checked(const Param& p, const std::string& kind, const json& v, json& stored) {
  if (kind == "bool") {
    if (!v.is_boolean()) return "true or false";
    stored = v;
  } else if (kind == "text") {
    if (!v.is_string()) return "text";
    stored = v;
  } else if (kind == "int" || kind == "number") {
    if (!v.is_number()) return "a number";
    // An int is cut before its range is checked, so 8.9 against a hard maximum of 8 is stored as
    // 8.
    stored = kind == "int" ? whole(v.get<double>()) : v;
    if (!keeps(p, 0, stored.get<double>())) return rangeText(p, 0);
  } else if (kind == "choice") {
    const int64_t n = int64_t(p.options.size());
    if (v.is_string()) {
      const std::string want = lower(v.get<std::string>());
      // Names match without regard to ASCII case, and the first match wins if two options differ
      // only in case.
      for (int64_t i = 0; i < n; ++i)
        if (lower(p.options[size_t(i)]) == want) {
          stored = i;
          return "";
        }
      return "one of " + fmt::format("{}", fmt::join(p.options, ", "));
    }
    if (!v.is_number()) return "a choice's name or place";
    // Cutting comes before the range test, so -0.5 becomes place 0 and 1.9 becomes 1, while -1 is
    // refused.
    const double place = std::trunc(v.get<double>());
    // With no options listed n is 0, and the upper limit is not applied.
    if (place < 0 || (n > 0 && place >= double(n)))
      return fmt::format("a choice from 0 to {}", n - 1);
    stored = whole(place);
  } else {
    const size_t size = size_t(Size(p));
    bool fits = v.is_array() && v.size() == size;
    // The loop stops at the first misfit, so v is indexed only when it is an array of the right
    // size.
    for (size_t i = 0; fits && i < size; ++i) fits = v[i].is_number();
    if (!fits) return fmt::format("a list of {} numbers", size);
    bool kept = true;
    for (size_t i = 0; i < size; ++i) kept = kept && keeps(p, i, v[i].get<double>());
    if (!kept) {
      std::vector<std::string> each;
      for (size_t i = 0; i < size; ++i) each.push_back(rangeText(p, i));
      // When every component has the same range it is said once, as in "each 0 to 1"; otherwise
      // the ranges are listed in order.
      if (std::all_of(each.begin(), each.end(), [&](const std::string& e) { return e == each[0]; }))
        return fmt::format("a list of {} numbers, each {}", size, each[0]);
      return fmt::format("a list of {} numbers: {}", size, fmt::join(each, ", "));
    }
    stored = v;
  }
  return "";
}

}  // namespace

errs::Result<std::map<std::string, json>> ofxParams(const Plugin& p,
                                                    const std::map<std::string, json>& given) {
  // The pointers lead into p.params, which outlives this call. The map also sorts the names shown
  // in the hint.
  std::map<std::string, const Param*> known;
  for (const Param& q : p.params)
    if (!q.secret && !Kind(q).empty()) known[q.name] = &q;
  std::vector<std::string> names;
  for (const auto& [name, q] : known) names.push_back(name);
  std::map<std::string, json> out;
  for (const auto& [name, v] : given) {
    auto it = known.find(name);
    if (it == known.end())
      return errs::Hinted(errs::Error(errs::Kind::invalid, fmt::format("{} has no field {}", p.id,
                                                                       textfmt::Quote(name))),
                          "its fields: " + fmt::format("{}", fmt::join(names, ", ")));
    json stored;
    // The first refused value, in name order, ends the call, and no partly checked map is
    // returned.
    if (std::string want = checked(*it->second, Kind(*it->second), v, stored); !want.empty())
      return errs::Error(errs::Kind::invalid, fmt::format("{}'s {} is {}", p.id, name, want));
    out[name] = std::move(stored);
  }
  return out;
}

json defaultOf(const Param& p) {
  const json& d = p.default_;
  // The test is on the parameter's size, not the list's length, so a one-number parameter with
  // [0.75, 9] still shows 0.75.
  if (!d.is_array() || d.empty() || Size(p) != 1) return d;
  // A first element that is not a number counts as 0, which makes a bool false and a choice place
  // 0.
  const double first = d[0].is_number() ? d[0].get<double>() : 0;
  const std::string kind = Kind(p);
  if (kind == "bool") return first != 0;
  if (kind == "int" || kind == "choice") return whole(first);
  return d[0].is_number() ? d[0] : json(0);
}

}  // namespace tulvo::ofxplug
