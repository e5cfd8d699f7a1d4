/*
 * Ties the queues, caches and agents of one project into a single object through which the host
 * watches, pauses, resumes and stops them. Its constructor looks up the project's areas and fills
 * their function slots with functions from other packages, so calls between those packages go
 * through the slots. Most methods then hand on to one or more areas, and where several are
 * involved, as in Stop, the order matters. Feeds wraps four subscriptions in closures of one shape
 * that turn queued items into JSON text.
 */
#include "internal/server/services.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/setup/program_setup.h"
#include "internal/server/agent/setup/settings.h"
#include "internal/server/agent/setup/style.h"
#include "internal/server/agent/tools/editor_tool.h"
#include "internal/server/audiofx/effects.h"
#include "internal/server/audiofx/hearings.h"
#include "internal/server/exchange/waiting_builds.h"
#include "internal/server/host/mode.h"
#include "internal/server/host/script_ctx.h"
#include "internal/server/jobs/jobs_area.h"
#include "internal/server/jobs/sound_graph.h"
#include "internal/server/oprun/run_rows.h"
#include "internal/server/picture/compounds.h"
#include "internal/server/picture/picture_cache.h"
#include "internal/server/picture/readback/contact_sheet.h"
#include "internal/server/picture/readback/sound_reads.h"
#include "internal/server/projects/imports.h"
#include "internal/server/scripts/background.h"

namespace tulvo::server {

// The initializers name their fields and must stand in the order in which PrepareSlots declares
// them, or this won't compile.
projects::PrepareSlots PrepareSlotsOf() {
  return {
      .ReadHearing = audiofx::ReadHearing,
      .Brief = audiofx::Brief,
      .Pcm = [](std::stop_token stop, const std::string& file,
                int rate) { return readback::PcmQuietly(std::move(stop), file, rate); },
      .FFmpeg =
          [](std::stop_token stop, std::vector<std::string> args) {
            return readback::Quietly(std::move(stop), std::move(args));
          },
      .Places = readback::KeptFrames,
      .Tile = [](const engine::Source& src, const std::vector<projects::SheetFrame>& frames,
                 int64_t width) -> errs::Result<std::string> {
        // Every frame is decoded before the layout starts. The first one that fails ends the call
        // with an error naming its place, so no partial sheet comes out.
        std::vector<readback::Picture> pictures;
        for (const auto& [place, jpeg] : frames) {
          auto pic = readback::DecodeJPEG(jpeg);
          if (!pic) return errs::Error(fmt::format("frame {}: {}", place, pic.error().message()));
          pictures.push_back(std::move(*pic));
        }
        return readback::Tile(src, pictures, width);
      },
  };
}

namespace {

// Holds references to the project's areas, which must outlive it; the compounds and the watching
// thread are its own.
class services : public ProjServices {
 public:
  explicit services(const Server& s)
      : s_(s),
        agents_(runs::AgentsOf(s)),
        jobs_(jobs::JobsOf(s)),
        imports_(projects::ImportsOf(s)),
        frames_(picture::PictureCacheOf(*s.proj).Cache),
        compounds_(s) {
    agents_.Slots.StyleNote = setup::StyleNote;
    agents_.Slots.AgentSettings = setup::AgentSettings;
    agents_.Slots.AddStyle = setup::AddStyle;
    agents_.Slots.Mode = Mode;
    agents_.Slots.EditorTool = tools::EditorTool;
    agents_.Slots.ToolAsked = tools::ToolAsked;
    // Turns the two flags into a pair, where position carries the meaning: installing first, then
    // failed.
    agents_.Slots.ClaudeProgress = [](server::Host& h) {
      const setup::ClaudeProgressFlags f = setup::ClaudeProgress(h);
      return std::pair{f.installing, f.failed};
    };
    scripts::Wire(s, agents_.Slots);
    jobs_.Effects = audiofx::Effects;
    imports_.Prep = PrepareSlotsOf();
    compounds_.SoundGraph = [](const Server& s, std::shared_ptr<engine::Engine> e,
                               std::shared_ptr<const engine::Timeline> t, int64_t from,
                               int64_t to) {
      // The effects have to be read before the next line, which moves e away and leaves it null.
      const jobs::SoundEffects fx = audiofx::Effects(s, e);
      return jobs::SoundGraph(s, std::move(e), std::move(t), {.from = from, .to = to}, fx);
    };
  }

  void Watch(std::shared_ptr<engine::Engine> e) override {
    // The new thread starts first; the assignment then asks the former one to stop and joins it.
    // So this call lasts until the old watcher has returned, and for a moment both may run.
    watch_ = std::jthread([this, e](std::stop_token stop) { compounds_.Watch(stop, e); });
  }
  void PokeImports() override { imports_.Prepare(); }
  void Reset() override {
    jobs_.Reset();
    agents_.Reset();
  }
  // The turns end cancelled once their programs are gone; what still runs
  // after a while is cancelled where it stands.
  void Stop() override {
    // Its script runs end first, while the turns they report to still stand.
    scripts::ScriptsOf(s_).Close();
    agents_.StopAll();
    agents_.Quit();
    // Looks every 100 ms and goes on as soon as no turn is left, after about six seconds at the
    // latest. The steady clock keeps the limit right when the system time is changed.
    for (auto by = std::chrono::steady_clock::now() + std::chrono::seconds(6);
         agents_.Turns() > 0 && std::chrono::steady_clock::now() < by;)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    agents_.CancelLeft();
    // Saved after the last cancelling, so the store is written with the turns already ended or
    // told to end.
    agents_.store.SaveAll();
    jobs_.Stop();
    exchange::StopBuilds(s_);
    imports_.Stop();
    // This is just the signal; the thread is joined when watch_ is replaced or destroyed.
    watch_.request_stop();
  }
  void ClearFrames() override { frames_.Clear(); }
  Working Counts() override {
    return {.turns = agents_.Turns(),
            .renders = jobs_.Active(),
            .imports = int64_t(imports_.Going().size()),
            .render = jobs_.Progress()};
  }
  // A running script holds a live token, a background one too; a
  // background one listed as active may not hold it yet or any more.
  int64_t ScriptsRunning() override {
    // The larger count, not the sum, since one background script can be in both. Two tokens and
    // one active background script give 2; no token and one active script give 1.
    return std::max<int64_t>(Scripts().Of(s_.proj), scripts::ScriptsOf(s_).Running());
  }
  bool KnowsThread(std::string_view thread) override { return agents_.KnowsThread(thread); }
  std::vector<OpenRun> Running() override { return oprun::Running(agents_); }
  // Agents get up to six seconds to pause. Imports are saved here rather than paused, so that a
  // later Resume can take them up.
  void Pause(const std::string& why, std::chrono::system_clock::time_point at) override {
    agents_.PauseAll(why, at, std::chrono::seconds(6));
    jobs_.Pause();
    imports_.Save();
  }
  void Save() override {
    agents_.store.SaveAll();
    jobs_.Save();
    imports_.Save();
  }
  // The agents come last, when renders, imports and builds have been taken up again.
  void Resume() override {
    jobs_.Resume();
    imports_.Resume();
    exchange::ResumeBuilds(s_);
    agents_.CarryOnAll();
  }
  // A parked project's compounds wait for its next engine.
  void Quit() override {
    agents_.Quit();
    watch_.request_stop();
  }
  void RemakeProxies(std::shared_ptr<engine::Engine> e) override { imports_.Remake(std::move(e)); }

  bool Made(const std::vector<std::string>& paths) override { return jobs_.Made(paths); }

  // Each closure holds a shared pointer to its queue, which keeps the raw pointer in Queue valid
  // for as long as the feed's closures live. End has to be called to leave the subscription.
  std::vector<Feed> Feeds() override {
    auto [renders, stop] = jobs_.Subscribe();
    Feed jobs;
    jobs.Queue = renders.get();
    jobs.Take = [renders](std::string& out) {
      // The local variable jobs doesn't get in the way: before :: the compiler looks for
      // namespaces and types, not variables.
      jobs::Job job;
      // A wait of zero makes this a poll. With nothing queued it returns false at once and leaves
      // out untouched.
      if (!renders->Next(job, std::chrono::steady_clock::duration::zero())) return false;
      out = fmt::format(R"({{"type":"job","job":{}}})", jsonform::toJSON(job));
      return true;
    };
    jobs.Ring = [renders](std::shared_ptr<Bell> b) { renders->Ring(std::move(b)); };
    jobs.End = stop;
    auto [queue, end] = imports_.Subscribe();
    Feed imports;
    imports.Queue = queue.get();
    imports.Take = [queue](std::string& out) {
      projects::Import imp;
      if (!queue->Next(imp, std::chrono::steady_clock::duration::zero())) return false;
      out = fmt::format(R"({{"type":"import","import":{}}})", jsonform::toJSON(imp));
      return true;
    };
    imports.Ring = [queue](std::shared_ptr<Bell> b) { queue->Ring(std::move(b)); };
    imports.End = end;
    auto [events, unsubscribe] = agents_.Subscribe();
    Feed runs;
    runs.Queue = events.get();
    runs.Take = [events](std::string& out) {
      runs::RunEvent ev;
      if (!events->Next(ev, std::chrono::steady_clock::duration::zero())) return false;
      // The object is left open here so that a field can follow. With From at 7 the text ends in
      // ,"from":7} and with 0 it has no from at all.
      out = fmt::format(R"({{"type":"run","run":{})", jsonform::toJSON(ev.run));
      if (ev.From > 0) out += fmt::format(R"(,"from":{})", ev.From);
      out += "}";
      return true;
    };
    runs.Ring = [events](std::shared_ptr<Bell> b) { events->Ring(std::move(b)); };
    runs.End = unsubscribe;
    auto [items, leave] = scripts::ScriptsOf(s_).Subscribe();
    Feed background;
    background.Queue = items.get();
    background.Take = [items](std::string& out) {
      scripts::BgItem item;
      if (!items->Next(item, std::chrono::steady_clock::duration::zero())) return false;
      out = fmt::format(R"({{"type":"background","background":{}}})", jsonform::toJSON(item));
      return true;
    };
    background.Ring = [items](std::shared_ptr<Bell> b) { items->Ring(std::move(b)); };
    background.End = leave;
    return {std::move(jobs), std::move(imports), std::move(runs), std::move(background)};
  }

 private:
  Server s_;
  runs::Agents& agents_;
  jobs::Jobs& jobs_;
  projects::Imports& imports_;
  cache::FrameCache& frames_;
  picture::Compounds compounds_;
  // Declared last and so destroyed first: its destructor stops and joins the thread while
  // compounds_, which the thread uses, still exists.
  std::jthread watch_;  // keeps the compound clips of the engine current
};

}  // namespace

std::unique_ptr<ProjServices> MakeServices(const Server& s) {
  return std::make_unique<services>(s);
}

}  // namespace tulvo::server
