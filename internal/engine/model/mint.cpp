/*
 * Reserves ids by inserting them, which succeeds only once each.
 */
#include "internal/engine/model/mint.h"

namespace tulvo::engine {

bool Mint::take(const std::string& id) { return taken.insert(id).second; }

}  // namespace tulvo::engine
