/*
 * Turns the chain argument of an op call into one set command on the clip the call names; an
 * unknown clip or a chain that does not decode gives an error and no command.
 */
#include "internal/engine/registry/plugin_chain.h"

#include <utility>
#include <vector>

#include "internal/engine/registry/lower.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

Lowered pluginChain(ChainOf which, const engine::Timeline& t, const Args& args) {
  // Looked up first, so a call wrong in both is refused for its clip.
  auto c = clipOf(t, args);
  if (!c) return c.error();
  std::vector<engine::PluginFX> chain;
  if (!decode(arg(args, "chain"), chain)) return errs::Error("chain is [{plugin, params, off}, …]");
  engine::Op op;
  op.op = "set";
  op.clip = (*c)->id;
  // Always sent, so that an empty chain takes every plug-in off.
  if (which == ChainOf::picture)
    op.ofx = std::move(chain);
  else
    op.sound_plugins = std::move(chain);
  return std::vector<engine::Op>{std::move(op)};
}

}  // namespace tulvo::registry
