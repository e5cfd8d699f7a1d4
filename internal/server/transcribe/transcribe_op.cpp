/*
 * Runs media.transcribe: the engine argument picks the system's recogniser, a plug-in or a
 * transcript file, and the words that come back are cut into lines in frames and stored on the
 * source. A failure on the way returns before SetHeard, so the source keeps what it had. The check
 * made before the artist is asked works from the raw arguments and shares the default engine and
 * the error texts with the run, but hears nothing. StartUp enters both under the operation's name.
 */
#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/safefile/read.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/oprun/progress.h"
#include "internal/server/projects/made.h"
#include "internal/server/transcribe/transcribe.h"
#include "internal/speech/recognise.h"

namespace tulvo::transcribe {

namespace {

// Limit for the system's recogniser alone; plug-ins and the making of the WAV don't use it.
constexpr auto kHearTime = std::chrono::hours(2);
constexpr std::string_view kPlugin = "plugin:";

std::string nameOf(const engine::Source& src) { return src.name.empty() ? src.id : src.name; }

errs::Error otherEngine(const std::string& engine) {
  return errs::Error(errs::Kind::invalid,
                     fmt::format("engine is os, plugin:<name> or import, not {}", engine));
}

// A missing or empty engine means os. The run and the check both ask here, so they agree on the
// default.
std::string engineOf(const server::OpCall& c) {
  std::string engine = c.Str("engine");
  return engine.empty() ? "os" : engine;
}

errs::Result<speech::Heard> imported(const server::OpCall& c) {
  const std::string path = c.Str("path");
  if (path.empty())
    return errs::Error(errs::Kind::invalid, "engine import reads a transcript file: give its path");
  auto bytes = safefile::Read(c.Srv.File(path));
  if (!bytes) return errs::Error(errs::Kind::notFound, "there is no " + path);
  auto heard = speech::Parse(*bytes);
  // Replaces any engine the file names itself, so the source records that its words were imported.
  if (heard) heard->engine = "import";
  return heard;
}

errs::Error noSound(const engine::Source& src) {
  return errs::Error(fmt::format("{} has no sound", nameOf(src)));
}

errs::Result<speech::Heard> heardBy(server::OpCall& c, const engine::Source& src,
                                    const std::string& engine) {
  // Comes first because a transcript file needs no sound: a source without audio can still import
  // one.
  if (engine == "import") return imported(c);
  // Refused before the WAV is made, so a mistyped engine costs no ffmpeg run.
  if (engine != "os" && !engine.starts_with(kPlugin)) return otherEngine(engine);
  if (src.audio.empty()) return noSound(src);
  auto wav = speechWAV(c.Srv, src);
  if (!wav) return wav.error();
  oprun::progressLine(c, "Listening to what is said in " + src.id);
  // "plugin:vox" leaves "vox"; a bare "plugin:" leaves an empty name, which goes through the
  // lookup like any other.
  if (engine.starts_with(kPlugin)) return speechPlugin(c, engine.substr(kPlugin.size()), *wav);
  const std::string language = c.Str("language");
  auto heard = speech::Run({}, kHearTime, *wav, language, {});
  // Called after a success too: an OK status makes needSpeech return at once.
  needSpeech(c.Srv, c.Ctx, heard ? errs::Status() : errs::Status(heard.error()), language);
  return heard;
}

}  // namespace

errs::Result<server::OpOut> runTranscribe(server::OpCall& c) {
  auto src = c.Source(false);
  if (!src) return src.error();
  const engine::Source& source = **src;
  // Lines are kept in frames, so the rate decides where they fall: 2.0 s is frame 50 at 25 fps but
  // 48 at 24. The call's rate is used only for a source that has none.
  const double fps = source.fps > 0 ? source.fps : c.Fps(nullptr);
  const std::string engine = engineOf(c);
  auto heard = heardBy(c, source, engine);
  if (!heard) return heard.error();
  const std::string noWords = fmt::format("no words were heard in {}", nameOf(source));
  // A transcript file without words is a file that went wrong; a sound in
  // which nothing was said (music, a tone) is heard all the same.
  if (heard->words.empty() && engine == "import") return errs::Error(noWords);
  std::vector<engine::Line> lines =
      speech::Lines(*heard, fps, c.Num("pause", 0.7), c.Int("chars", 84));
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  size_t words = 0;
  for (const auto& l : lines) words += l.words.size();
  server::OpOut out;
  // Filled before SetHeard, which takes lines by move; the counts and the first and last text are
  // read from them here.
  out.Result = {{"src", source.id},
                {"engine", heard->engine},
                {"language", heard->language},
                {"lines", lines.size()},
                {"words", words},
                {"first", lines.empty() ? "" : lines.front().text},
                {"last", lines.empty() ? "" : lines.back().text}};
  // Hearing nothing never throws away lines the source already has.
  if (lines.empty() && !source.lines.empty()) {
    out.Note = noWords + "; its lines stay as they were";
    return out;
  }
  if (lines.empty()) out.Note = noWords;
  // Reached with no lines as well, when the source had none: the engine is still recorded, which
  // marks the source as heard.
  if (auto st = e->SetHeard(source.id, std::move(lines), heard->engine); !st) return st.error();
  return out;
}

errs::Status canHear(const server::Server& s, const server::ToolCtx& ctx, std::string_view raw) {
  auto args = jsonform::parse(raw);
  if (!args || !args->is_object()) return {};  // the call itself says what is wrong
  // A call built only to read the arguments, so that the source and the strings are looked up just
  // as in the run.
  server::OpCall c{.Srv = s, .Ctx = ctx, .Args = args->get<registry::Args>()};
  auto src = c.Source(false);
  if (!src) return src.error();
  const std::string engine = engineOf(c);
  // Only an imported transcript needs no sound of the source's own.
  if (engine != "import" && (*src)->audio.empty()) return noSound(**src);
  if (engine == "os") return {};
  // With an empty path imported returns before it reads a file, so its error always exists here. A
  // given path isn't opened: a missing file shows only in the run.
  if (engine == "import") return c.Str("path").empty() ? imported(c).error() : errs::Status();
  if (!engine.starts_with(kPlugin)) return otherEngine(engine);
  const std::string name = engine.substr(kPlugin.size());
  if (speechPluginNamed(name)) return {};
  return noPlugin(name);
}

void needSpeech(const server::Server& s, const server::ToolCtx& ctx, const errs::Status& st,
                const std::string& language) {
  // Other failures raise nothing; only an error that IsUnheard accepts becomes a need.
  if (st || !speech::IsUnheard(st.error())) return;
  const std::string run = projects::AgentRunOf(ctx);
  // A call that belongs to no agent run has nowhere to put the need.
  if (run.empty()) return;
  runs::AgentsOf(s).Need(run, "speech", st.error().reason(), language);
}

void StartUp() {
  // insert_or_assign replaces an entry already there, so a second StartUp leaves a single runner
  // and a single check.
  server::OpRunners().insert_or_assign("media.transcribe", runTranscribe);
  server::OpBeforeAsking().insert_or_assign("media.transcribe", canHear);
}

}  // namespace tulvo::transcribe
