/*
 * Lists, in one fixed order, the modules that register the server's routes. Each entry is called
 * with a server and a Mux and adds its own rows, so the order here becomes the order of the
 * registered patterns. The route table test compares those patterns with its own list of rows, so
 * a module that is added, moved or taken out needs the same change there.
 */
#include "internal/server/route_table.h"

#include "internal/sample/sample.h"
#include "internal/server/agent/record/recorder.h"
#include "internal/server/agent/runs/agents_route.h"
#include "internal/server/agent/runs/run_routes.h"
#include "internal/server/agent/setup/program_setup_routes.h"
#include "internal/server/agent/setup/style_route.h"
#include "internal/server/agent/tools/read_routes.h"
#include "internal/server/agent/tools/routes.h"
#include "internal/server/audiofx/mixdown.h"
#include "internal/server/cloud/account_routes.h"
#include "internal/server/cloud/updates.h"
#include "internal/server/exchange/export_routes.h"
#include "internal/server/exchange/import_route.h"
#include "internal/server/jobs/job_routes.h"
#include "internal/server/model/relay.h"
#include "internal/server/oprun/activity_routes.h"
#include "internal/server/oprun/compounds.h"
#include "internal/server/oprun/relink.h"
#include "internal/server/oprun/routes.h"
#include "internal/server/picture/font_routes.h"
#include "internal/server/picture/grading/stills.h"
#include "internal/server/picture/lut_route.h"
#include "internal/server/motiondraw/motion_routes.h"
#include "internal/server/picture/render_cache.h"
#include "internal/server/picture/title_route.h"
#include "internal/server/picture/viewer/view_routes.h"
#include "internal/server/plugins/plugins.h"
#include "internal/server/projects/frame_routes.h"
#include "internal/server/projects/generated_media.h"
#include "internal/server/projects/imports_routes.h"
#include "internal/server/projects/source_routes.h"
#include "internal/server/reports/telemetry_routes.h"
#include "internal/server/routes/modules.h"
#include "internal/server/scripts/routes.h"
#include "internal/server/transcribe/transcribe.h"

namespace tulvo::server {

// Builds a new vector on each call. An area is split into several modules where its rows do not
// stand together in the table. For example, the usage module sits between the account and the
// device removal modules because "GET /api/model/usage" comes after "GET /api/account/devices" and
// before "DELETE /api/account/devices/{id}". In the same way the telemetry module stands between
// "GET /api/app" and "PATCH /api/app".
std::vector<RouteModule> RouteTable(const std::string& dist) {
  // The last entry is the result of a call and not a plain function, since it must carry dist.
  // With an empty dist it adds no "GET /" row, and a GET that no other row takes is answered 404
  // instead of with the page.
  return {AppModule,
          cloud::AccountModule,
          model::UsageModule,
          cloud::DeviceRemovalModule,
          reports::TelemetryModule,
          AppSettingsModule,
          NewProjectModule,
          sample::Routes,
          ProjectsModule,
          oprun::ActivityModule,
          FoldersModule,
          projects::SourcesModule,
          projects::GeneratedModule,
          oprun::RelinkModule,
          TimelinesModule,
          exchange::ImportModule,
          TimelineModule,
          oprun::CompoundsModule,
          TimelineStepsModule,
          exchange::DownloadsModule,
          DragPathsModule,
          picture::FontListModule,
          projects::TimelineScopesModule,
          transcribe::WordsModule,
          picture::FontImportModule,
          audiofx::MixdownModule,
          picture::RenderCacheModule,
          exchange::ExportModule,
          EventsModule,
          projects::FramesModule,
          viewer::ViewModule,
          projects::ScopesModule,
          picture::LutModule,
          grading::StillsModule,
          picture::ColourModule,
          picture::TitleModule,
          motiondraw::MotionModule,
          projects::ImportsModule,
          jobs::JobsModule,
          setup::ClaudeSetupModule,
          RuntimeModule,
          cloud::UpdateStateModule,
          HostModule,
          cloud::UpdatePollModule,
          projects::FileActionsModule,
          runs::AgentsModule,
          setup::ProgramSetupModule,
          runs::AddAgentModule,
          runs::AgentRunsModule,
          scripts::TransactionsModule,
          tools::Routes,
          scripts::TransactionStateModule,
          tools::ReadsModule,
          ProposalsModule,
          oprun::Routes,
          plugins::PluginsModule,
          setup::StyleModule,
          scripts::ScriptsModule,
          tools::CallsModule,
          scripts::BackgroundModule,
          record::StageModule,
          tools::McpModule,
          CacheModule,
          PageModule(dist)};
}

}  // namespace tulvo::server
