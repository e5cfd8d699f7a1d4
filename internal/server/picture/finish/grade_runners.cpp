/*
 * Ties the grade ops' names to their runners and puts them in the server's table.
 */
#include "internal/server/picture/finish/grade_runners.h"

#include "internal/server/picture/finish/cdl.h"
#include "internal/server/picture/finish/match.h"
#include "internal/server/picture/finish/stills.h"

namespace tulvo::finish {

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
  // A runner already under the same name is replaced, so calling this twice leaves the same table.
  for (auto& [name, run] : GradeRunners()) into.insert_or_assign(name, run);
}

}  // namespace tulvo::finish
