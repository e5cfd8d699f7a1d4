// Writing a clip's keyframes and effects.
#include "internal/engine/edit/key_lists.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>

#include "internal/engine/edit/apply.h"
#include "internal/engine/eval/keys.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

bool isFXKind(std::string_view kind) {
  return std::any_of(FXKinds.begin(), FXKinds.end(),
                     [&](const KindDoc& k) { return k.Kind == kind; });
}

std::string fxKindList() {
  std::vector<std::string_view> kinds;
  for (const KindDoc& k : FXKinds) kinds.push_back(k.Kind);
  return fmt::format("{}", fmt::join(kinds, ", "));
}

// Stable, so keys on the same frame keep the order they were given in.
void sortByFrame(std::vector<Key>& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.f < b.f; });
}

errs::Status checkKey(std::string_view name, const Key& k) {
  if (!k.ease.empty() && std::find(Eases.begin(), Eases.end(), k.ease) == Eases.end())
    return fail("ease is {}", fmt::join(Eases, ", "));
  // Tested ahead of the ranges, whose comparisons are all false for a value that is not a number
  // and would let it through.
  if (!std::isfinite(k.v)) return fail("a key's value is a number");
  // Only these three names have a range; any other takes every finite value, so x may be 5.
  if (name == "scale" && (k.v < 0.01 || k.v > 20)) return fail("scale is 0.01 to 20");
  if (name == "opacity" && (k.v < 0 || k.v > 1)) return fail("opacity is 0 to 1");
  if (name == "speed" && (k.v < -20 || k.v > 20))
    return fail("keyframed speed is -20 to 20: below 0 runs backwards, 0 holds");
  return {};
}

bool unit(double v) { return v >= 0 && v <= 1; }

}  // namespace

bool animatable(std::string_view name) {
  if (std::find(Animatable.begin(), Animatable.end(), name) != Animatable.end()) return true;
  if (isFXKind(name)) return true;
  // The whole name has to match, so a mask value with something after it is refused.
  return RE2::FullMatch(re2::StringPiece(name.data(), name.size()), maskKeyRe());
}

// Works through the names one at a time, so values handled before a refusal already have their new
// keys.
errs::Status setKeys(Clip& c, const Anim& given) {
  for (const auto& [name, list] : given) {
    if (!animatable(name))
      return fail(
          "keyframes move {}, a mask's mask<i>.x, y, s, rot, feather or opacity, or an effect's "
          "amount by its kind",
          fmt::join(Animatable, ", "));
    // Removes the entry itself, so this path leaves no name with an empty list behind.
    if (list.empty()) {
      c.anim.erase(name);
      continue;
    }
    std::vector<Key> keys = list;
    for (const Key& k : keys)
      if (auto s = checkKey(name, k); !s) return s;
    sortByFrame(keys);
    c.anim[name] = std::move(keys);
  }
  return {};
}

// Builds the new list on the side and swaps it in at the end, which is what keeps the old one on a
// refusal. An empty list clears the effects; keys for an effect's kind are not touched.
errs::Status setFX(Clip& c, const std::vector<Effect>& given) {
  std::vector<Effect> out;
  std::set<std::string, std::less<>> seen;
  for (const Effect& e : given) {
    if (!isFXKind(e.kind)) return fail("an effect is one of {}", fxKindList());
    // insert reports false for a kind already seen, so the second effect of a kind is refused
    // whatever its settings.
    if (!seen.insert(e.kind).second) return fail("{} is on the clip twice", e.kind);
    if (!unit(e.amount)) return fail("an effect's amount is 0 to 1");
    if (!unit(e.size) || !unit(e.matte_blur) || !unit(e.low) || !unit(e.high))
      return fail("an effect's size, matte_blur, low and high are 0 to 1");
    if (e.choke < -1 || e.choke > 1) return fail("an effect's choke is -1 to 1");
    if (!e.color.empty() && !textfmt::hexColor(e.color)) return fail("color is #rrggbb");
    Effect kept = e;
    // Stored in lower case so equal colours compare equal. tolower needs an unsigned char value,
    // hence the lambda's parameter type.
    std::transform(kept.color.begin(), kept.color.end(), kept.color.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    out.push_back(std::move(kept));
  }
  c.fx = std::move(out);
  return {};
}

void putKeys(Clip& c, std::string_view name, int64_t a, int64_t b, const std::vector<Key>& keys) {
  std::vector<Key>& list = c.anim[std::string(name)];
  // The range picks only which old keys go; the new keys are not held to it.
  std::erase_if(list, [&](const Key& k) { return k.f >= a && k.f <= b; });
  list.insert(list.end(), keys.begin(), keys.end());
  // New keys were appended, so on a shared frame outside the range the old key stays ahead of the
  // new one.
  sortByFrame(list);
  // The lookup above creates the entry when it is missing, so an empty result has to be erased
  // again.
  if (list.empty()) c.anim.erase(std::string(name));
}

void addFX(Clip& c, const Effect& e) {
  if (Effect* old = EffectOf(c, e.kind)) {
    *old = e;
  } else {
    c.fx.push_back(e);
  }
}

}  // namespace tulvo::engine
