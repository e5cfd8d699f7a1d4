/*
 * Keeps one wait function for the whole process, empty until it is filled.
 */
#include "internal/server/projects/import_waits.h"

namespace tulvo::projects {

ImportWait& WaitImportsSlot() {
  static ImportWait wait;
  return wait;
}

}  // namespace tulvo::projects
