/*
 * Connects this package to the rest of the server at start-up. It merges the name-to-runner maps
 * of the op groups into the one process-wide table that ops are looked up in, then hands two
 * functions to slots owned by the projects and audiofx packages. Nothing here takes a lock, which
 * is why it has to finish before requests read the table.
 */
#include "internal/server/oprun/runners.h"

#include "internal/server/audiofx/sfx_library.h"
#include "internal/server/exchange/import_runner.h"
#include "internal/server/oprun/analyse_runners.h"
#include "internal/server/oprun/angle_sync.h"
#include "internal/server/oprun/check_runners.h"
#include "internal/server/oprun/cleanup.h"
#include "internal/server/oprun/compounds.h"
#include "internal/server/oprun/deliver_runners.h"
#include "internal/server/oprun/export_runner.h"
#include "internal/server/oprun/host_ops.h"
#include "internal/server/oprun/media_imports.h"
#include "internal/server/oprun/media_runners.h"
#include "internal/server/oprun/motion_ops.h"
#include "internal/server/oprun/ofx_runners.h"
#include "internal/server/oprun/photo_ops.h"
#include "internal/server/oprun/project_runners.h"
#include "internal/server/oprun/reframe.h"
#include "internal/server/oprun/reframe_foreign.h"
#include "internal/server/oprun/sfx_runners.h"
#include "internal/server/oprun/sound_plugin_runners.h"
#include "internal/server/oprun/templates.h"
#include "internal/server/oprun/timeline_runners.h"
#include "internal/server/oprun/track_runners.h"
#include "internal/server/projects/import_waits.h"
#include "internal/server/reference/reference_runners.h"

namespace tulvo::oprun {

void StartUp() {
  // A reference, so the loops write to the shared table itself and not to a copy.
  auto& into = server::OpRunners();
  // insert_or_assign lets StartUp run again in the same process, as test fixtures do, and simply
  // sets the same entries anew. It also means that if two groups held the same name, the later
  // loop would win without a word, so op names have to be unique across the groups.
  for (auto& [name, run] : appRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : cleanupRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : mediaRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : compoundRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : syncRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : timelineRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : trackRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : mediaSourceRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : analyseRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : checkRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : projectRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : reframeRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : sfxRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : soundPluginRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : ofxRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : deliverRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : exportRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : exchange::importRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : TemplateRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : MotionRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : server_reference::ReferenceRunners()) into.insert_or_assign(name, run);
  for (auto& [name, run] : photoRunners()) into.insert_or_assign(name, run);
  // A slot holds one function, so assigning replaces whatever it held before. Callers in those
  // packages reach these functions through the slot.
  projects::WaitImportsSlot() = WaitImports;
  audiofx::BringInSlot() = BringIn;
}

}  // namespace tulvo::oprun
