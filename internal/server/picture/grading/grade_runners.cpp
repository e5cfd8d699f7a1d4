/*
 * Maps each grading op name to its runner and copies the map into the process-wide table.
 */
#include "internal/server/picture/grading/grade_runners.h"

#include "internal/server/picture/grading/cdl.h"
#include "internal/server/picture/grading/match.h"
#include "internal/server/picture/grading/stills.h"

namespace tulvo::grading {

std::map<std::string, server::OpRunner, std::less<>> GradeRunners() {
  return {{"grade.still_save", RunStillSave},
          {"grade.stills", RunStills},
          {"grade.still_apply", RunStillApply},
          {"grade.still_remove", RunStillRemove},
          {"grade.match", RunMatch},
          {"grade.cdl", RunCDL}};
}

void StartUp() {
  auto& into = server::OpRunners();
  // An entry already there under the same name is replaced, so running this twice leaves the table
  // the same.
  for (auto& [name, run] : GradeRunners()) into.insert_or_assign(name, run);
}

}  // namespace tulvo::grading
