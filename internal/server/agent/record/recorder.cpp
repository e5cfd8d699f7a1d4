/*
 * Prepares a filming plan and runs the external recorder on it. recPlan settles the folder and
 * page size, gets the stage's page and adds the words that FilmHide picks. runRecorder takes such
 * a plan, adds the browser's path and feeds it to the recorder as input. The recorder answers in
 * JSON lines, and the last one that is marked done or carries an error decides the outcome.
 */
#include "internal/server/agent/record/recorder.h"

#include <signal.h>

#include <filesystem>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/osproc/lines.h"
#include "internal/osproc/run.h"
#include "internal/server/agent/record/stage.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/host/tool_waits.h"
#include "internal/server/http/capped.h"

namespace tulvo::record {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kErrKept = 8000;
constexpr std::size_t kLineCap = std::size_t{16} << 20;

// A list left out of the call is null JSON and becomes [], so setup and steps are lists in every
// plan.
nlohmann::json listOf(const nlohmann::json& steps) {
  return steps.is_array() ? steps : nlohmann::json::array();
}

}  // namespace

const std::vector<std::string> namedAlways{
    "Claude Code", "Claude", "Anthropic", "Opus",       "Sonnet", "Haiku",   "Fable", "Codex",
    "OpenAI",      "ChatGPT", "GPT",      "Gemini CLI", "Gemini", "Mistral", "Llama", "Grok"};

std::optional<Hide> FilmHide(const server::Server& s, const RecArgs& a) {
  std::string mode = "hide", with = "Agent";
  std::vector<std::string> words = a.hide;
  const auto e = s.Engine();
  if (e) {
    auto p = e->Project();
    if (!p->recording_names.empty()) mode = p->recording_names;
    if (!p->recording_with.empty()) with = p->recording_with;
    words.insert(words.end(), p->recording_hide.begin(), p->recording_hide.end());
  }
  // The call's setting wins over the project's, which wins over "hide", whereas the words to hide
  // are added together from both. Any mode but "show" hides the names.
  if (!a.names.empty()) mode = a.names;
  if (mode == "show") {
    words = server::CleanWords(words);
    if (words.empty()) return std::nullopt;
    return Hide{std::move(words), with};
  }
  words.insert(words.end(), namedAlways.begin(), namedAlways.end());
  // The custom agents' names; no agent's model list is kept between turns
  // here, so there are no model names to add.
  if (e && s.host && !s.host->App.empty())
    for (const runs::AgentSpec& spec : runs::ReadAgentsFile(s.host->App).agents)
      words.push_back(spec.name);
  return Hide{server::CleanWords(words), with};
}

errs::Result<Plan> recPlan(const server::Server& s, const RecArgs& a) {
  std::string project = a.project.empty() ? s.Dir() : a.project;
  if (!fs::path(project).is_absolute())
    return errs::Error(errs::Kind::invalid, "project is a project folder's full path");
  project = fs::path(project).lexically_normal().string();
  // Normalizing "/a/b/" keeps the last slash, so it is cut here to give the stage one spelling per
  // folder; "/" alone stays.
  if (project.size() > 1 && project.ends_with('/')) project.pop_back();
  auto stage = TheStage().For(s, project, a.fresh);
  if (!stage) return stage.error();
  const int64_t width = a.width ? a.width : 1600;
  // Zero means not given: width 1280 alone gives 1280 * 9 / 16 = 720, and a call with neither gets
  // 1600 by 900. The range check comes after this, so a derived height must pass it too: width 800
  // gives 450 and is refused.
  const int64_t height = a.height ? a.height : width * 9 / 16;
  if (width < 800 || width > 2560 || height < 500 || height > 1600)
    return errs::Error(errs::Kind::invalid,
                       "width is 800 to 2560 and height 500 to 1600 (the page's size in points; it "
                       "is recorded at twice that)");
  nlohmann::json plan{{"url", stage->url + "/?token=" + stage->token},
                      {"width", width},
                      {"height", height},
                      {"scale", 2},
                      {"setup", listOf(a.setup)},
                      {"steps", listOf(a.steps)}};
  if (auto hide = FilmHide(s, a)) plan["hide"] = {{"words", hide->words}, {"with", hide->with}};
  return Plan{std::move(plan), project};
}

errs::Result<RecResult> runRecorder(const server::Server& s, nlohmann::json plan) {
  const server::Host& h = *s.host;
  if (h.Recorder.empty())
    return errs::Error(errs::Kind::notFound,
                       "the recorder (agent/dist/record.mjs) is not beside the agent");
  if (h.Chrome.empty())
    return errs::Error(errs::Kind::notFound,
                       "recording needs Chrome or Chromium on this machine (or -chrome)");
  plan["chrome"] = h.Chrome;
  // The plan goes in as input and not as an argument, which keeps the url with its token off the
  // command line.
  const std::string input = plan.dump();
  if (auto ready = server::EnsureTool(s, {}, "node"); !ready) return ready.error();

  osproc::Command cmd{.program = h.Node, .args = {h.Recorder}};
  osproc::KillTree(cmd);
  std::string kept;
  server::Capped errTo{.Out = [&](std::string_view b) { kept.append(b); }, .Left = kErrKept};
  std::optional<RecResult> final;
  // The callbacks hold cmd by reference because its pid is still 0 here and is set only once
  // Stream has started the program.
  osproc::Lines lines(
      kLineCap,
      [&](std::string_view text) {
        RecResult rec;
        if (!jsonform::fromJSON(text, rec).ok()) return;
        // Progress lines are passed over like those that do not parse, and a later final line
        // replaces an earlier one.
        if (rec.done || !rec.error.empty()) final = std::move(rec);
      },
      // Nothing more can be read: stop it rather than wait for its end.
      [&] { ::killpg(cmd.pid, SIGKILL); });
  osproc::StreamOptions options{.input = input, .endGroup = true};
  const errs::Status ran = osproc::Stream(
      {}, osproc::noLimit, cmd, [&](std::string_view b) { lines.Take(b); },
      [&](std::string_view b) { errTo.Write(b); }, options);
  if (cmd.pid == 0) return ran.error();  // it never started
  lines.End();
  // A final line counts for more than how the program ended: ran is looked at only when there was
  // none.
  if (final && !final->error.empty()) return errs::Error(final->error);
  if (final) return std::move(*final);
  return errs::Error(fmt::format("the recorder failed: {} {}",
                                 ran.ok() ? "it stopped" : ran.error().message(), Tail(kept)));
}

}  // namespace tulvo::record
