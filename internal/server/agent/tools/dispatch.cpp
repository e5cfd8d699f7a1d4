/*
 * Takes a tool call by name and raw JSON, runs it and writes the answer. CallTool is the outer
 * layer: it marks the run as calling, lets RunTool do the work, adds the reminder and the artist's
 * edits, and writes the result as JSON. RunTool decodes the arguments, runs the tool's own check,
 * asks the artist where needed, runs the handler, then builds the envelope and the audit record.
 * Errors travel in one optional up to the end, so a failed call is still answered and audited.
 */
#include "internal/server/agent/tools/dispatch.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "internal/engine/registry/registry.h"
#include "internal/jsonform/bounded.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/script/text.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/tools/artist_edits.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/progress.h"
#include "internal/server/host/audit.h"
#include "internal/server/oprun/edit.h"
#include "internal/server/oprun/envelope.h"
#include "internal/server/projects/asking.h"
#include "internal/textfmt/base64.h"

namespace tulvo::tools {

namespace {

const char* const kToolsHint =
    "the tools are inspect, edit, run, look, keep, import, deliver and settings";
const char* const kSlowHint =
    "motion clips and effects draw slowly the first time and what was drawn is kept: ask again, "
    "or for fewer or smaller frames; a long script goes in run with background";
const char* const kReminder =
    "Your final answer to the artist: the length and format STYLE.md asks for (inspect "
    "what=style reads it); where it doesn't say, a few plain sentences. That holds however long "
    "the work took, unless the artist asked otherwise.";
const char* const kWaiting = "Waiting for the artist's answer in the chat";

// Both forms leave the call's arguments as a null JSON value, in which find simply finds nothing.
bool noArguments(std::string_view raw) { return raw.empty() || raw == "null"; }

std::string textArg(const nlohmann::json& args, const std::string& key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The arguments as one JSON object, or why they are not.
std::optional<errs::Error> decode(std::string_view raw, nlohmann::json& into) {
  auto v = jsonform::parse(raw);
  if (!v) return errs::Error(errs::Kind::invalid, "bad arguments: " + v.error().message());
  // Valid JSON can still be the wrong kind: [1] gives "a JSON array is not an object".
  if (!v->is_object())
    return errs::Error(errs::Kind::invalid,
                       fmt::format("bad arguments: a JSON {} is not an object", v->type_name()));
  into = std::move(*v);
  return std::nullopt;
}

// The raw arguments as the audit line keeps them; text that is no JSON
// stays text.
nlohmann::json auditArgs(std::string_view raw) {
  if (noArguments(raw)) return nullptr;
  auto v = jsonform::parse(raw);
  if (!v) return std::string(raw);
  return std::move(*v);
}

}  // namespace

std::optional<errs::Error> Actionable(std::string_view tool, std::optional<errs::Error> err) {
  // Only a deadline error without a hint is reworded; an error that brings its own hint keeps it.
  if (!err || err->kind() != errs::Kind::deadline || !errs::HintOf(*err).empty()) return err;
  return errs::Hinted(
      errs::Error(errs::Kind::deadline, fmt::format("{} took too long and stopped", tool)),
      kSlowHint);
}

// Runs ask on the caller's thread while a second thread reports progress at each ProgressBeat, so
// a long wait doesn't look like a dead call.
errs::Status waitingForArtist(const ToolCall& call, const std::function<errs::Status()>& ask) {
  std::mutex mu;
  // The _any kind is needed for a wait that takes a stop token. Both mu and cv are declared before
  // the thread, so they outlive it even if ask throws and the jthread joins in its destructor.
  std::condition_variable_any cv;
  const server::ToolCtx& ctx = call.Ctx;
  // Joined before the answer goes back, so no beat follows the call's end.
  std::jthread beat([&](std::stop_token over) {
    std::unique_lock lock(mu);
    // The predicate is always false, so the wait ends only on time or on a stop. A timeout sends a
    // beat; a stop wakes the wait at once and ends the loop without one.
    while (!cv.wait_for(lock, over, ProgressBeat(), [] { return false; }) && !over.stop_requested())
      Report(ctx, 0, 0, kWaiting);
  });
  errs::Status answer = ask();
  beat.request_stop();
  beat.join();
  return answer;
}

errs::Status askFirst(const server::Server& s, const ToolCall& call, const Tool& tool,
                      const CardArgs& card) {
  const std::string& run = call.Ctx.Run;
  // A waiting plan is the only question put: its answer is returned and the tool's own card is not
  // shown as well.
  if (projects::PlanWaits(s, run, tool.Name))
    return waitingForArtist(call, [&] { return projects::AskToEdit(s, run, tool.Name); });
  if (!tool.Asks || !tool.AskedOp) return {};
  registry::OpRef def = registry::ByName(tool.AskedOp(call.A));
  // A tool that asks, but whose arguments name no registered op, goes ahead without a question.
  if (!def) return {};
  return waitingForArtist(call, [&] {
    // The raw call goes along unchanged; the card's text, when there is one, replaces it only in
    // what is shown.
    return projects::AskForTool(
        s, run, tool.Name, *def, call.Raw,
        {.Shown = card.Raw.empty() ? call.Raw : card.Raw, .Always = card.Always});
  });
}

ToolAnswer RunTool(const server::Server& s, std::string_view name, std::string_view raw,
                   const server::ToolCtx& ctx) {
  const Tool* tool = ToolByName(name);
  ToolCall call{.S = s, .Ctx = ctx, .Name = std::string(name), .Raw = std::string(raw)};
  std::optional<errs::Error> err;
  // An unknown tool sets err, and the null pointer is never followed because everything that uses
  // it runs only without an error.
  if (!tool)
    err = errs::Hinted(errs::Error(errs::Kind::notFound, fmt::format("no tool {}", name)),
                       kToolsHint);
  else if (!noArguments(raw))
    err = decode(raw, call.A);

  runs::Agents& area = runs::AgentsOf(s);
  // Compared again after the run, to tell whether the handler recorded a step itself.
  const int64_t stepsBefore = ctx.Run.empty() ? 0 : area.Steps(ctx.Run);
  server::OpOut out;
  if (!err) {
    call.Tl = textArg(call.A, "timeline");
    if (call.Tl.empty()) call.Tl = ctx.Timeline;
    // Before any card: the artist would allow what nothing then does.
    errs::Result<CardArgs> card = CardArgs{};
    // The order is check, question, handler, and the first one to fail supplies the error and
    // stops the rest.
    if (tool->Before) card = tool->Before(s, call);
    if (!card) {
      err = card.error();
    } else if (auto refused = askFirst(s, call, *tool, *card); !refused) {
      err = refused.error();
    } else if (auto done = tool->Run(s, call); done) {
      out = std::move(*done);
    } else {
      err = done.error();
    }
    err = Actionable(name, std::move(err));
  }

  // The revision is read after the handler, so it includes an edit the call just made.
  nlohmann::json env =
      oprun::OpEnvelope(err ? &*err : nullptr, oprun::RevisionOf(s, call.Tl), false, out);
  if (out.Result.is_object())
    for (const char* key : {"page", "pages"})
      if (auto it = out.Result.find(key); it != out.Result.end() && !it->is_null()) env[key] = *it;

  server::AuditRec rec{.execution_id = server::ExecID(),
                       .by = ctx.By.empty() ? "agent" : ctx.By,
                       .run = ctx.Run,
                       .tool = std::string(name),
                       .timeline = call.Tl,
                       .args = auditArgs(raw),
                       .status = env.value("status", ""),
                       .error = err ? err->message() : ""};
  // Read after the handler has run, so a proposal set on the run during the call is the one
  // recorded.
  if (!ctx.Run.empty()) rec.proposal = area.ProposalOf(ctx.Run);

  // A handler that recorded a step of its own said enough.
  if (err && !ctx.Run.empty() && area.Steps(ctx.Run) == stepsBefore)
    CallStepAs(call, call.Name, "Couldn't: " + script::FirstLine(err->message(), ""), "");
  server::Audit(s, std::move(rec));
  // The error is moved out last, since the envelope, the audit record and the step above all read
  // it.
  return {std::move(env), std::move(out.Images), std::move(err)};
}

std::string ImageItem(const std::string& bytes) {
  std::string item;
  jsonform::Writer w(item);
  w.beginObject();
  w.key("data");
  w.string(textfmt::Base64(bytes));
  w.key("mimeType");
  // These are the first four bytes of the PNG signature; anything else is labelled JPEG.
  w.string(bytes.starts_with("\x89PNG") ? "image/png" : "image/jpeg");
  w.key("type");
  w.string("image");
  w.endObject();
  return item;
}

std::string CallTool(const server::Server& s, std::string_view name, std::string_view raw,
                     const server::ToolCtx& ctx) {
  runs::Agents& area = runs::AgentsOf(s);
  // Calling returns the function that ends the mark it sets, which is run as soon as the tool is
  // done.
  const std::function<void()> ended = area.Calling(ctx.Run);
  ToolAnswer answer = RunTool(s, name, raw, ctx);
  ended();
  nlohmann::json& env = answer.Envelope;
  if (area.RuleDue(ctx.Run, std::string(name), std::string(raw))) env["reminder"] = kReminder;
  // ArtistEdits counts what it returns as told, so it is asked once per call and its result must
  // go into the answer. Both additions have to come before the envelope is written out below.
  if (auto edits = ArtistEdits(s, ctx.Run)) env["artist_edits"] = std::move(*edits);

  // The envelope is written once and goes out twice: quoted as the text
  // item and as it is as the structured content.
  const std::string written = jsonform::toJSON(env);
  std::string out;
  // Room for both copies and the fixed keys. Quoting adds a backslash before each quote mark, so
  // the text copy can outgrow this and the string then simply grows.
  out.reserve(2 * written.size() + 96);
  jsonform::Writer w(out);
  w.beginObject();
  w.key("content");
  w.beginArray();
  w.beginObject();
  w.key("text");
  w.string(written);
  w.key("type");
  w.string("text");
  w.endObject();
  for (const std::string& picture : answer.Images) w.raw(ImageItem(picture));
  w.endArray();
  w.key("isError");
  w.boolean(answer.Err.has_value());
  w.key("structuredContent");
  // Goes in unquoted, which keeps the answer valid because written is already complete JSON.
  w.raw(written);
  w.endObject();
  return out;
}

}  // namespace tulvo::tools
