// The commands that change one key or one effect of a clip and leave the
// checks and the storing to set.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/clip_making.h"
#include "internal/engine/edit/primitives.h"

namespace tulvo::engine {
namespace {

// Takes the Op by value and fills in the command name and clip id itself, so a caller hands over a
// blank Op holding just the list it rebuilt; the fields left unset mean no change.
errs::Status runSet(Ctx& x, Op set) {
  set.op = "set";
  set.clip = x.op.clip;
  Ctx inner{x.sources, x.t, set, {}};
  return cmdSet(inner);
}

}  // namespace

errs::Status cmdKeyframe(Ctx& x) {
  auto got = get(x.t, x.op.clip);
  if (!got) return got.error();
  if (x.op.value.empty() || !x.op.key) return fail("keyframe needs value and key {{f, v}}");
  const Clip& c = **got;
  std::vector<Key> keys;
  // A value with no keys yet starts from an empty list. The old key at f is dropped first so f
  // can't end up with two: keys at 0, 12 and 24 and a new key at 12 give 0, 24, 12.
  if (auto it = c.anim.find(x.op.value); it != c.anim.end())
    std::copy_if(it->second.begin(), it->second.end(), std::back_inserter(keys),
                 [&](const Key& k) { return k.f != x.op.key->f; });
  if (!x.op.remove) keys.push_back(*x.op.key);
  Op set;
  set.anim[x.op.value] = std::move(keys);
  return runSet(x, std::move(set));
}

errs::Status cmdEffect(Ctx& x) {
  auto got = get(x.t, x.op.clip);
  if (!got) return got.error();
  if (!x.op.effect) return fail("effect needs effect {{kind, amount}}");
  const Clip& c = **got;
  std::vector<Effect> fx;
  std::copy_if(c.fx.begin(), c.fx.end(), std::back_inserter(fx),
               [&](const Effect& e) { return e.kind != x.op.effect->kind; });
  if (!x.op.remove) fx.push_back(*x.op.effect);
  Op set;
  // Assigned even when empty, since a given empty list takes the last effect off while an unset fx
  // would leave the effects alone.
  set.fx = std::move(fx);
  return runSet(x, std::move(set));
}

}  // namespace tulvo::engine
