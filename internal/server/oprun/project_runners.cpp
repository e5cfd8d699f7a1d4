/*
 * Runs the ops on the open project's settings, proposals, briefs and source descriptions. A runner
 * settles which proposal or source is meant, gets the engine through engineOf, calls it and wraps
 * the reply with answer. The two ops that take nested lists decode the raw arguments into records;
 * the rest read single values from the call. Errors return at once, so the order of the checks
 * decides which one a caller sees.
 */
#include "internal/server/oprun/project_runners.h"

#include <optional>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/checks/brief.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/project_change.h"
#include "internal/server/host/project_info.h"
#include "internal/server/picture/devices.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

using nlohmann::json;
using server::OpCall;
using server::OpOut;

namespace {

OpOut answer(json result) {
  OpOut out;
  out.Result = std::move(result);
  return out;
}

// Hands back shared ownership, so the engine stays alive while the runner uses it. The pointer in
// a successful result isn't null.
errs::Result<std::shared_ptr<engine::Engine>> engineOf(const OpCall& c) {
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::conflict, "no project is open");
  return e;
}

std::string byOf(const OpCall& c) { return c.Ctx.By.empty() ? "agent" : c.Ctx.By; }

struct BriefArgs {
  // Optional because absent and empty differ: without items the brief is left as it is, while an
  // empty list clears it.
  std::optional<std::vector<engine::BriefItem>> items;
  std::vector<engine::BriefMark> marks;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("items", &BriefArgs::items), field("marks", &BriefArgs::marks)};
  }
};

struct DescribeArgs {
  std::vector<engine::Shot> shots;
  bool add = false;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("shots", &DescribeArgs::shots), field("add", &DescribeArgs::add)};
  }
};

// The call's arguments read into a record; a reading error is "bad
// arguments" with the hint.
template <class R>
errs::Status decode(const OpCall& c, R& into, const char* hint) {
  // Reads the raw text, not c.Args. A syntax error and a field of the wrong type both end up in st
  // and get the same prefix and hint.
  auto j = jsonform::parse(c.Raw);
  errs::Status st = j ? jsonform::fromValue(*j, into) : errs::Status(j.error());
  if (st) return st;
  return errs::Hinted(errs::Error(errs::Kind::invalid, "bad arguments: " + st.error().message()),
                      hint);
}

errs::Result<OpOut> runProjectInfo(OpCall& c) {
  auto e = engineOf(c);
  if (!e) return e.error();
  json info = server::ProjectInfo(c.Srv);
  info.erase("project");
  info["settings"] = engine::Settings(*(*e)->Project());
  return answer(std::move(info));
}

errs::Result<OpOut> runBrief(OpCall& c) {
  auto id = proposalOf(c);
  if (!id) return id.error();
  BriefArgs args;
  // Both lists are decoded before anything is written, so a malformed mark stops the call before
  // its items are set.
  if (auto st =
          decode(c, args, "items is a list of {kind, ...}; marks a list of {item, state, note}");
      !st)
    return st.error();
  auto e = engineOf(c);
  if (!e) return e.error();
  auto p = (*e)->Proposal(*id);
  if (!p) return errs::Error(errs::Kind::notFound, fmt::format("no proposal {}", *id));

  // A script's draft inside an agent run would also write the run's own
  // proposal; no agent run keeps a proposal in this backend yet.
  engine::Proposal last = std::move(*p);
  // Items go in before marks, so one call can write a new list and mark it: with two items given,
  // a mark on item 2 refers to the new second item. The variable last follows each step, so the
  // answer shows the brief after both.
  if (args.items) {
    auto set = (*e)->SetBrief(*id, *args.items);
    if (!set) return set.error();
    last = std::move(*set);
  }
  if (!args.marks.empty()) {
    auto marked = (*e)->MarkBrief(*id, args.marks);
    if (!marked) return marked.error();
    last = std::move(*marked);
  }

  // The records go through jsonform's text form and are parsed again, because this answer is an
  // nlohmann value.
  json out = {{"proposal", last.id}, {"brief", json::parse(jsonform::toJSON(last.brief))}};
  if (auto summary = engine::BriefSummary(last.brief))
    out["summary"] = json::parse(jsonform::toJSON(*summary));
  else
    out["note"] = "no brief on this proposal yet: items writes one";
  return answer(std::move(out));
}

errs::Result<OpOut> runDescribe(OpCall& c) {
  auto src = c.Source(false);
  if (!src) return src.error();
  DescribeArgs args;
  if (auto st = decode(c, args, "shots is a list of {from, to, text, faces}"); !st)
    return st.error();
  // Refused with or without add, so this op can't be used to clear a source's shots.
  if (args.shots.empty())
    return errs::Error(errs::Kind::invalid, "shots needs one stretch or more");
  auto e = engineOf(c);
  if (!e) return e.error();
  auto stored = (*e)->SetShots((*src)->id, std::move(args.shots), args.add);
  if (!stored) return stored.error();
  // Counts over what is stored after the call, not over what was sent. Adding a stretch with two
  // faces to one with a single face answers 2 shots and 3 faces.
  int64_t faces = 0;
  for (const engine::Shot& s : stored->shots) faces += int64_t(s.faces.size());
  return answer({{"src", stored->id}, {"shots", stored->shots.size()}, {"faces", faces}});
}

}  // namespace

// A proposal named in the call wins over the draft of the caller's context. The id is returned
// without checking that it exists; that is left to the engine calls that follow.
errs::Result<std::string> proposalOf(const OpCall& c) {
  if (std::string named = c.Str("proposal"); !named.empty()) return named;
  if (!c.Ctx.Draft.empty()) return c.Ctx.Draft;
  return errs::Hinted(errs::Error(errs::Kind::invalid, "there is no proposal open"),
                      "edit makes one");
}

errs::Result<OpOut> RunProjectSet(OpCall& c) {
  auto e = engineOf(c);
  if (!e) return e.error();
  // This part can be refused, so it runs before the setters below. An odd width sent together with
  // a new working space then leaves both as they were.
  if (c.Has("name") || c.Has("width") || c.Has("height") || c.Has("fps") || c.Has("proxy")) {
    // Zero or an empty string stands for a value not given. A width of 1280 alone arrives as 1280
    // by 0 and leaves the frame unchanged.
    server::ProjectChange change{.name = c.Str("name"),
                                 .w = c.Int("width", 0),
                                 .h = c.Int("height", 0),
                                 .fps = c.Num("fps", 0),
                                 .proxy = c.Int("proxy", 0)};
    if (auto changed = server::ChangeProject(c.Srv, change); !changed) return changed.error();
  }
  // For these three an empty string means the same as absent, so they can be changed but not
  // cleared.
  if (std::string cs = c.Str("colour_space"); !cs.empty()) (*e)->SetHarness("", cs);
  if (std::string working = c.Str("working"); !working.empty()) (*e)->SetWorking(working);
  if (std::string drawing = c.Str("engine"); !drawing.empty()) (*e)->SetEngine(drawing);
  // These tell absent from empty: an unset optional leaves its setting alone, while an empty
  // recording_hide clears the words.
  if (c.Has("recording_names") || c.Has("recording_hide") || c.Has("recording_with")) {
    std::optional<std::string> names, with;
    std::optional<std::vector<std::string>> hide;
    if (c.Has("recording_names")) names = c.Str("recording_names");
    if (c.Has("recording_hide")) hide = server::CleanWords(c.Strs("recording_hide"));
    if (c.Has("recording_with")) with = textfmt::TrimSpace(c.Str("recording_with"));
    (*e)->SetRecording(names, hide, with);
  }
  return answer(engine::Settings(*(*e)->Project()));
}

errs::Result<OpOut> RunKeep(OpCall& c) {
  auto id = proposalOf(c);
  if (!id) return id.error();
  auto e = engineOf(c);
  if (!e) return e.error();
  auto r = (*e)->Keep(*id, byOf(c));
  if (!r) return r.error();
  // Keeping can fail in two ways: the call itself returns an error, handled above, or it returns
  // an outcome that isn't ok, whose error and hint become the reply.
  if (r->status != engine::Outcome::ok) return errs::Hinted(errs::Error(r->error), r->hint);
  return answer({{"kept", *id}, {"revision", r->new_revision}});
}

errs::Result<OpOut> RunDiscard(OpCall& c) {
  auto id = proposalOf(c);
  if (!id) return id.error();
  auto e = engineOf(c);
  if (!e) return e.error();
  // The proposal is discarded before its media are dropped, so a refused discard removes no media.
  if (auto st = (*e)->Discard(*id, byOf(c)); !st) return st.error();
  const auto& drop = c.Srv.host->Near.DropGenerated;
  // The hook may be unset; the answer then says that 0 media were removed.
  const int64_t removed = drop ? drop(c.Srv, *id) : 0;
  return answer({{"discarded", *id}, {"media_removed", removed}});
}

// The std::less<> comparator lets an op be looked up by a string view without building a string.
std::map<std::string, server::OpRunner, std::less<>> projectRunners() {
  return {
      {"project.set", RunProjectSet},
      {"project.info", runProjectInfo},
      {"project.keep", RunKeep},
      {"project.discard", RunDiscard},
      {"project.brief", runBrief},
      {"media.describe", runDescribe},
      {"project.devices", picture::RunDevices},
  };
}

}  // namespace tulvo::oprun
