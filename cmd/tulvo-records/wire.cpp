#include "cmd/tulvo-records/wire.h"

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/history.h"

namespace tulvo::wire {

jsonform::Schema records() {
  using namespace engine;
  return jsonform::schemaOf<Timeline, Project, Op, History>();
}

}  // namespace tulvo::wire
