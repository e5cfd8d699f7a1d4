#include "cmd/tulvo-records/wire.h"

#include "internal/engine/history.h"
#include "internal/engine/op.h"
#include "internal/engine/records.h"

namespace tulvo::wire {

jsonform::Schema records() {
  using namespace engine;
  return jsonform::schemaOf<Timeline, Project, Op, History>();
}

}  // namespace tulvo::wire
