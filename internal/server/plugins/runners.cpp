/*
 * Turns saved plug-ins into media, analysis results, review findings and exported or imported
 * files, with RunPlugin doing the runs. Generators answer through the media noted in their script
 * context; the other kinds answer on standard output, either on its last line or with the whole of
 * it. pluginRunner, pluginExporter and pluginImporter look the plug-in up at once and return a
 * closure that owns it, so a later call runs the plug-in found then. runMediaGenerate and
 * pluginChecks look up and run in one call.
 */
#include "internal/server/plugins/runners.h"

#include <filesystem>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/ops/plugin.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/exchange/import.h"
#include "internal/server/plugins/run.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::plugins {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Where several plug-ins match, the first in the order of PluginsOf wins.
std::optional<ops::Plugin> firstOf(std::string_view kind, auto&& match) {
  for (auto& p : ops::PluginsOf(kind))
    if (match(p)) return std::move(p);
  return std::nullopt;
}

// One finding as a check plug-in prints it.
struct Printed {
  int64_t at = 0;
  std::string clip;
  std::string msg;
  // Names the JSON keys that pluginChecks reads, for a line such as
  // [{"at":48,"clip":"c1","msg":"too dark"}].
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("at", &Printed::at), field("clip", &Printed::clip),
                      field("msg", &Printed::msg)};
  }
};

}  // namespace

errs::Result<server::OpOut> runMediaGenerate(server::OpCall& c) {
  const std::string name = c.Str("generator");
  if (name.empty())
    return errs::Hinted(errs::Error("media.generate runs a saved generator: name it"),
                        "from Python, tl.add_image, tl.add_frames and tl.add_audio make media "
                        "from arrays; inspect what=ops q=generator lists saved generators");
  auto gen = firstOf("generator", [&](const ops::Plugin& p) { return p.Name == name; });
  if (!gen)
    return errs::Hinted(errs::Error("no generator " + name),
                        "inspect what=ops q=generator lists them");

  // Defaults go in first and the caller's values over them: defaults count=4 and size=2 with
  // params {"count":9} give count=9 and size=2. A parameter with a null default stays out of
  // PARAMS unless the caller sends it.
  json params = json::object();
  for (const auto& p : gen->Params)
    if (!p.Default.is_null()) params[p.Name] = p.Default;
  // Keys the generator does not declare are passed on too; a "params" that is not an object is
  // passed over.
  if (auto it = c.Args.find("params"); it != c.Args.end() && it->second.is_object())
    for (const auto& [k, v] : it->second.items()) params[k] = v;

  // The frame used when the call has no timeline in view.
  int64_t w = 1920, h = 1080;
  double fps = 24;
  if (auto view = c.View(); view && view->timeline) {
    w = view->timeline->w;
    h = view->timeline->h;
    fps = view->timeline->fps;
  }
  const int64_t seed = c.Int("seed", 0);
  std::string made = c.Str("name");
  if (made.empty()) made = gen->Name;
  // kConnect has to come first, since it imports the json module that the PARAMS line calls. The
  // second line reads, for example, W, H, FPS, SEED = 1920, 1080, 23.976, 7.
  const std::string preamble =
      kConnect + fmt::format("PARAMS = {}\nW, H, FPS, SEED = {}, {}, {}, {}\nNAME = {}\n",
                             PyLiteral(params), w, h, fps, seed, textfmt::Quote(made));

  // Keeps the merged parameters, not just the caller's, so the recipe also holds the defaults this
  // run used.
  engine::Recipe recipe;
  recipe.generator = gen->Name;
  recipe.params = params.get<std::map<std::string, json>>();
  recipe.seed = seed;
  auto ran = RunPlugin(c.Srv, *gen, c.Tl, preamble, std::nullopt, c.Ctx, std::move(recipe));
  if (!ran) return ran.error();

  std::vector<std::string> ids = ran->script->MadeIDs();
  // A calling script takes the media over into its own context, and nothing is added to a proposal
  // here. Only without such a script do they go straight to the caller's proposal, if there is one
  // and something was made.
  if (auto caller = callerScript(c.Ctx)) {
    caller->TakeMade(*ran->script);
  } else if (std::string proposal = callerProposal(c.Srv, c.Ctx);
             !proposal.empty() && !ids.empty()) {
    if (auto e = c.Srv.Engine()) e->AddMedia(proposal, ids);
  }
  server::OpOut out;
  out.Result = {{"made", ids}};
  out.Note = "Each is a source (imports finish in a moment); place it with timeline.overwrite";
  return out;
}

server::OpRunner pluginRunner(std::string_view op) {
  constexpr std::string_view prefix = "analyse.";
  if (!op.starts_with(prefix)) return {};
  // "analyse.loudness" looks for the analyser named "loudness".
  const std::string name(op.substr(prefix.size()));
  auto found = firstOf("analyser", [&](const ops::Plugin& p) { return p.Name == name; });
  if (!found) return {};
  return [p = std::move(*found)](server::OpCall& c) -> errs::Result<server::OpOut> {
    auto ran = RunPlugin(c.Srv, p, c.Tl, ParamsPrelude(json(c.Args)), std::nullopt, c.Ctx);
    if (!ran) return ran.error();
    // Only the last line counts, so an analyser may print progress before it. The JSON must fit on
    // that one line: spread over several, the last would be just "}".
    auto result = jsonform::parse(lastLine(ran->output));
    if (!result) return errs::Error(p.Name + " printed no JSON on its last line");
    server::OpOut out;
    out.Result = std::move(*result);
    return out;
  };
}

std::vector<engine::Finding> pluginChecks(const server::Server& s, const engine::Timeline& t) {
  std::vector<engine::Finding> out;
  auto checks = ops::PluginsOf("check");
  if (checks.empty()) return out;
  // Serialised once, as each check reads the same timeline on its standard input.
  const std::string input = jsonform::toJSON(t);
  for (const auto& p : checks) {
    // The empty tool context carries no token, run or draft, so the check's script belongs to no
    // proposal.
    auto ran = RunPlugin(s, p, t.id, "import json\n", input, {});
    if (!ran) {
      // The error takes the place of the findings, and the loop goes on, so one broken check does
      // not hide what the others found.
      out.push_back(
          {.id = "plugin@" + p.Name, .check = p.Name, .at = 0, .msg = ran.error().message()});
      continue;
    }
    std::vector<Printed> printed;
    auto j = jsonform::parse(lastLine(ran->output));
    // A run that ended well but whose last line is not an array of findings adds nothing to the
    // review.
    if (!j || !j->is_array() || !jsonform::fromValue(*j, printed)) continue;
    for (auto& f : printed)
      out.push_back({.id = p.Name + "@" + std::to_string(f.at),
                     .check = p.Name,
                     .clip = std::move(f.clip),
                     .at = f.at,
                     .msg = std::move(f.msg)});
  }
  return out;
}

server::FileRunner pluginExporter(std::string_view format) {
  auto found = firstOf("exporter", [&](const ops::Plugin& p) { return p.Format == format; });
  if (!found) return {};
  return [p = std::move(*found)](server::OpCall& c,
                                 const std::string& path) -> errs::Result<server::OpOut> {
    auto e = c.Srv.Engine();
    // The timeline is fetched when the export runs, not when the exporter is looked up, so the
    // file shows its state at that moment. Without an open engine it counts as not found.
    auto live = e ? e->Get(c.Tl) : std::nullopt;
    if (!live) return errs::Error("no timeline " + c.Tl);
    // The exporter reads OTIO where the host has a converter set, else the engine's own JSON form
    // of the timeline.
    std::string input = c.Srv.host->Near.Exchange.OtioBytes
                            ? c.Srv.host->Near.Exchange.OtioBytes(c.Srv, *live->timeline)
                            : jsonform::toJSON(*live->timeline);
    auto ran = RunPlugin(c.Srv, p, c.Tl, "import json\n", std::move(input), c.Ctx);
    if (!ran) return ran.error();
    // Written after the run has ended well, so a failed exporter does not touch the target path.
    // The whole output is the file, not just its last line.
    if (auto st = safefile::Write(path, ran->output, 0644); !st) return st.error();
    server::OpOut out;
    out.Result = {{"path", path}, {"bytes", ran->output.size()}};
    return out;
  };
}

server::FileRunner pluginImporter(std::string_view format) {
  auto found = firstOf("importer", [&](const ops::Plugin& p) { return p.Format == format; });
  if (!found) return {};
  return [p = std::move(*found)](server::OpCall& c,
                                 const std::string& path) -> errs::Result<server::OpOut> {
    auto bytes = safefile::Read(path);
    if (!bytes) return bytes.error();
    // The file's bytes go to the importer unchanged on standard input; its whole output is taken
    // as an OTIO document.
    auto ran = RunPlugin(c.Srv, p, c.Tl, "import json\n", *bytes, c.Ctx);
    if (!ran) return ran.error();
    const fs::path cache = fs::path(c.Srv.Dir()) / "cache";
    if (auto st = safefile::MakeDirs(cache.string(), 0755); !st) return st.error();
    // Only the stem is kept: importing /in/cut.xml writes cache/cut.otio in the project's folder.
    // The extension is what the import below is given to go by.
    const std::string otio = (cache / fs::path(path).stem()).string() + ".otio";
    if (auto st = safefile::Write(otio, ran->output, 0644); !st) return st.error();
    auto answer = exchange::ImportTimelineFile(c.Srv, otio);
    if (!answer) return answer.error();
    server::OpOut out;
    out.Result = std::move(*answer);
    return out;
  };
}

}  // namespace tulvo::plugins
