// One turn: starting it from a request, driving it over the agent's
// connection, deciding how it ended and putting what it built on the
// timeline.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <future>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/session/engine.h"
#include "internal/logtail/log.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/pause.h"
#include "internal/server/agent/runs/sign_in_asked.h"
#include "internal/server/agent/runs/thread_names.h"
#include "internal/server/host/tool_waits.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

namespace fs = std::filesystem;

namespace {

// Begin checks a request, records a run under Mu and hands it to run on a task of its own. run
// prepares a connection and a session, sends the prompt and, unless the record has gone, leaves
// through finish, which settles the outcome and calls Land to put a finished proposal on the
// timeline. The run records in store and the live turns in turns_ are shared with other threads.
// Mu is therefore taken in short stretches, and a record is looked up again by id after each
// release instead of being held by pointer. Slow work, such as agent requests and engine edits,
// happens between those stretches.
constexpr std::string_view kStopped = "stopped";
constexpr size_t kMaxPicture = 4u << 20;
constexpr size_t kMaxPictures = 4;

// "20s", or milliseconds for a span of no whole seconds.
std::string spanText(std::chrono::milliseconds d) {
  // 20000 ms gives "20s", 1500 ms gives "1500ms" and zero gives "0s".
  return d.count() % 1000 == 0 ? fmt::format("{}s", d.count() / 1000)
                               : fmt::format("{}ms", d.count());
}

errs::Result<Run> refuse(Refused* out, int status, std::string error) {
  // The text is copied into out before the next line moves it into the error. A caller that passes
  // null still gets the message through the result.
  if (out) *out = {status, error};
  return errs::Error(errs::Kind::refused, std::move(error));
}

std::string runID(int64_t n, std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  // Run 7 begun at 09:05:03 UTC becomes "r7-090503". The time repeats daily, so uniqueness rests
  // on n.
  return fmt::format("r{}-{:02}{:02}{:02}", n, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The content block of a picture given as a data URL; none for another.
std::optional<nlohmann::json> pictureBlock(const std::string& url) {
  const size_t comma = url.find(',');
  if (!url.starts_with("data:") || comma == std::string::npos) return std::nullopt;
  // For "data:image/png;base64,AAAA" the comma is at 21, so head is the 16 characters
  // "image/png;base64". Dropping the 7 of ";base64" leaves "image/png" as the type and "AAAA" as
  // the data.
  std::string_view head(url.data() + 5, comma - 5);
  if (!head.ends_with(";base64")) return std::nullopt;
  head.remove_suffix(7);
  return nlohmann::json{{"type", "image"}, {"mimeType", head}, {"data", url.substr(comma + 1)}};
}

// An agent that needs signing in is named with the way to sign it in.
errs::Error signInAsked(const AgentSpec& spec, const acp::AcpConn& conn) {
  return errs::WithReason(errs::Error(SignInAsked(spec, conn.authMethods())),
                          std::string(acp::kAuthRequired));
}

// The cloud model's refusal at or after the turn's start, when the host
// has a relay.
std::optional<Refusal> refusalSince(const server::Host& h, std::string_view started) {
  const auto& since = h.Near.Model.RefusalSince;
  auto at = textfmt::ParseRFC3339(started);
  if (!since || !at) return std::nullopt;
  std::optional<nlohmann::json> got = since(*at);
  Refusal r;
  if (!got || !jsonform::fromValue(*got, r)) return std::nullopt;
  return r;
}

}  // namespace

// Refusals come back as an error and also, with an HTTP status, through refused. Nothing is
// recorded until every check has passed, so a refused request leaves no run behind.
errs::Result<Run> Agents::Begin(const StartReq& req, Refused* refused) {
  if (S.host->Stopping.load())
    return refuse(refused, 503, "the editor is restarting: ask again in a moment");
  std::string timeline = req.timeline.empty() ? S.CurrentTimeline() : req.timeline;
  auto e = S.Engine();
  if (!e) return refuse(refused, 409, "no project is open");
  if (!e->Get(timeline)) return refuse(refused, 400, "no such timeline");

  // A thread let go from memory is read back first, so the prompt continues
  // it rather than starting a new conversation.
  if (!req.thread.empty())
    if (errs::Status st = store.Recall(req.thread); !st)
      return refuse(refused, 400, st.error().message());

  std::string agent = req.agent;
  {
    // An early look at the thread, which also settles the agent: a continued thread stays with the
    // agent of its newest run, whatever the request names. Mu is released before Spec is called.
    std::lock_guard lock(Mu);
    if (!req.thread.empty())
      if (Run* last = newest(req.thread)) {
        if (runs::Active(last->status))
          return refuse(refused, 409, "the agent is still working on this");
        agent = last->agent;
      }
  }
  if (agent.empty() || agent == "builtin") agent = "claude";
  if (!Spec) return refuse(refused, 503, fmt::format("{} cannot be set up here", agent));
  auto spec = Spec(*S.host, agent);
  if (!spec) return refuse(refused, 503, spec.error().message());

  const auto now = std::chrono::system_clock::now();
  Run copy;
  {
    std::lock_guard lock(Mu);
    Run* last = req.thread.empty() ? nullptr : newest(req.thread);
    // Checked a second time because Mu was free while Spec ran. Two prompts for one thread could
    // both pass the first check, but this one shares its hold with the push below, so only one
    // gets in.
    if (last && runs::Active(last->status))
      return refuse(refused, 409, "the agent is still working on this");
    Run r;
    r.id = runID(++store.N, now);
    r.timeline = timeline;
    r.agent = agent;
    r.prompt = textfmt::TrimSpace(req.prompt);
    r.status = "running";
    r.started = textfmt::RFC3339Nano(now);
    r.model = req.model;
    r.effort = req.effort;
    r.plan = req.plan || engine::Level(*e->Project()) == "plan";
    // Pictures that fail a test are dropped without an error. The 4 MiB limit applies to the whole
    // data URL as text, not to the decoded picture, and the first four that pass are kept.
    for (const std::string& img : req.images)
      if (img.starts_with("data:image/") && img.size() < kMaxPicture &&
          r.images.size() < kMaxPictures)
        r.images.push_back(img);
    // The first run of a thread lends it its id. Later runs take over the thread, the agent's
    // session and the timeline from the run before, so a continued thread stays on its timeline
    // even when the request names another.
    r.thread = r.id;
    if (last) {
      r.thread = last->thread;
      r.session = last->session;
      r.timeline = last->timeline;
      if (req.again && last->status == "failed" && last->prompt == r.prompt) r.again = last->id;
      // An earlier proposal is carried on only while the engine still calls it live. Otherwise the
      // run starts with none.
      if (!last->proposal.empty())
        if (auto p = e->Proposal(last->proposal); p && engine::IsLive(p->status))
          r.proposal = p->id;
      r.variants = last->variants;
    }
    store.Runs.push_back(r);
    store.Touch(ThreadKey(r));
    store.LetGo(r.thread);
    copy = r;
  }
  // Published before the turn can publish anything, and on disk before the
  // caller answers; the turn itself need not wait for the disk.
  std::optional<emitted> started = publish(copy.id);
  startTask([this, s = *spec, id = copy.id, context = req.context] { run(s, id, context); });
  if (started) persist(*started);
  return copy;
}

void Agents::run(const AgentSpec& spec, const std::string& id, const std::string& context) {
  std::stop_token halt;
  {
    std::lock_guard lock(Mu);
    // The token shares state with the turn's stop source, so it stays usable without Mu and after
    // the turn's entry is erased.
    halt = TurnOf(id).halt.get_token();
  }
  // A turn that ends before its prompt goes out is not counted.
  auto end = [&](std::optional<errs::Error> err) { finish(id, err, "", false); };
  const errs::Error stopped(errs::Kind::cancelled, std::string(kStopped));

  if (spec.command == "node" && S.host->Rt && !S.host->Rt->Ready("node")) {
    // The wait for node runs on a detached thread while this one polls every 50 ms, so a stop is
    // noticed without sitting out the whole wait. That thread may outlive this call, which is why
    // it holds its own copy of S and a shared promise.
    auto ready = std::make_shared<std::promise<errs::Status>>();
    auto got = ready->get_future();
    std::thread([s = S, ready, wait = Waits.nodeWait] {
      ready->set_value(server::WaitTool(s, "node", wait));
    }).detach();
    while (got.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      if (halt.stop_requested()) return end(stopped);
    if (!got.get())
      return end(errs::Error(
          "the agent is still getting ready: check the internet connection and try again"));
  }
  if (halt.stop_requested()) return end(stopped);

  auto made = conns.Conn(spec);
  if (!made) return end(made.error());
  std::shared_ptr<acp::AcpConn> conn = *made;
  std::string session, thread, model, effort;
  std::vector<std::string> images;
  {
    std::lock_guard lock(Mu);
    // From here the turn holds the connection, which reapRetired looks for when deciding whether a
    // connection is still in use.
    TurnOf(id).Conn = conn;
    Run* r = Find(id);
    if (!r) return;
    session = r->session;
    thread = ThreadKey(*r);
    model = r->model;
    effort = r->effort;
    images = r->images;
  }
  if (halt.stop_requested()) return end(stopped);

  acp::Place place = conns.place();
  place.dir = Dir();
  const nlohmann::json mcp = acp::McpServers(*conn, place, thread);
  std::error_code ec;
  fs::create_directories(place.dir, ec);
  const std::string cwd = S.Engine() ? S.proj->Where : place.dir;

  std::string replay;
  // A session this connection already knows is used as it is. An unknown one is loaded if the
  // agent can do that. If it can't, or the load fails, the session is forgotten and the transcript
  // is kept in replay, so that the new session's first prompt can carry the conversation so far.
  if (!session.empty() && !conn->knows(session)) {
    bool loaded = false;
    if (conn->loadSession()) {
      auto r = conn->request({.method = "session/load",
                              .params = {{"sessionId", session}, {"cwd", cwd}, {"mcpServers", mcp}},
                              .limit = acp::acpCallWait});
      if (r) {
        conn->know(session);
        loaded = true;
      }
    }
    if (!loaded) {
      replay = Transcript(id);
      session.clear();
      std::lock_guard lock(Mu);
      if (Run* r = Find(id)) r->session.clear();
    }
  }
  if (halt.stop_requested()) return end(stopped);
  if (session.empty()) {
    auto r = conn->request({.method = "session/new",
                            .params = {{"cwd", cwd}, {"mcpServers", mcp}},
                            .limit = acp::acpCallWait});
    if (!r)
      return end(
          r.error().reason() == acp::kAuthRequired
              ? signInAsked(spec, *conn)
              : errs::Error(fmt::format("the agent could not start: {}", r.error().message())));
    // An answer that is no object counts as naming no session and ends the turn, so the search for
    // models below has an object to work on.
    session = r->is_object() ? r->value("sessionId", "") : "";
    if (session.empty()) return end(errs::Error("the agent could not start: it named no session"));
    if (auto models = r->find("models"); models != r->end()) noteModels(spec.id, *models);
    conn->know(session);
    std::lock_guard lock(Mu);
    if (Run* run = Find(id)) run->session = session;
  }
  if (!model.empty() && !halt.stop_requested()) {
    auto r = conn->request({.method = "session/set_model",
                            .params = {{"sessionId", session}, {"modelId", model}},
                            .limit = acp::acpCallWait});
    // Failing to set the model does not end the turn; the prompt still goes out in the same
    // session.
    if (!r) logtail::Logf("{}: no model set: {}", spec.id, r.error().message());
  }
  if (halt.stop_requested()) return end(stopped);

  // Bound before the prompt is sent, so that updates arriving while it is being answered reach
  // this run. The callback can outlive this object, so it holds life itself and checks alive under
  // its lock before touching this.
  conn->bind(session, [this, id, life = life_](const nlohmann::json& u) {
    std::shared_lock lock(life->mu);
    if (life->alive) Update(id, u);
  });
  nlohmann::json blocks = nlohmann::json::array(
      {{{"type", "text"}, {"text", promptText(id, session, *conn, context, replay)}}});
  if (conn->images())
    for (const std::string& img : images)
      if (auto b = pictureBlock(img)) blocks.push_back(*b);
  nlohmann::json meta = nlohmann::json::object();
  if (Slots.AgentSettings) {
    std::optional<Run> r;
    {
      // A copy is taken under Mu so that the AgentSettings slot can be called without holding it.
      std::lock_guard lock(Mu);
      if (Run* found = Find(id)) r = HeadOf(*found);
    }
    if (r) meta["editor"] = Slots.AgentSettings(S, *r);
  }
  if (!effort.empty()) meta["effort"] = effort;

  std::stop_source over;
  startTask([this, id, token = over.get_token()] { watch(id, token); });
  auto written = [this, id, conn, session] {
    bool halted = false;
    {
      // The halt flag is read in the same hold that sets the phase. A stop requested under Mu is
      // thus either seen here, and passed on below, or finds the phase already at "prompting".
      std::lock_guard lock(Mu);
      turn& t = TurnOf(id);
      t.phase = "prompting";
      t.heard = std::chrono::steady_clock::now();
      halted = t.halt.stop_requested();
    }
    // A stop that came while the turn was starting told the agent nothing.
    if (halted)
      (void)conn->send(
          {{"jsonrpc", "2.0"}, {"method", "session/cancel"}, {"params", {{"sessionId", session}}}});
  };
  auto answer =
      conn->request({.method = "session/prompt",
                     .params = {{"sessionId", session}, {"prompt", blocks}, {"_meta", meta}},
                     .written = written,
                     .stop = halt,
                     .grace = Waits.grace});
  // The prompt is over, answered or not, so the watcher started above is told to end.
  over.request_stop();
  if (!answer && answer.error().message() == acp::kErrGaveUp) {
    logtail::Logf("{}: {} did not stop within {} of being told: it is let go", id, spec.id,
                  spanText(Waits.grace));
    conns.Retire(conn);
  }
  std::string stopReason;
  std::optional<Usage> usage;
  std::optional<Tokens> tokens;
  double credits = 0;
  // Each of these figures is optional. A missing or non-object usage or tokens leaves the value
  // unset, and the record then keeps what it had.
  if (answer && answer->is_object()) {
    stopReason = answer->value("stopReason", "");
    auto m = answer->find("_meta");
    if (m != answer->end() && m->is_object()) {
      if (auto u = m->find("usage"); u != m->end() && u->is_object())
        usage = Usage{.used = u->value("used", int64_t(0)),
                      .size = u->value("size", int64_t(0)),
                      .pct = u->value("pct", 0.0)};
      if (auto t = m->find("tokens"); t != m->end() && t->is_object())
        tokens = Tokens{.input = t->value("input", int64_t(0)),
                        .cached = t->value("cached", int64_t(0)),
                        .output = t->value("output", int64_t(0)),
                        .searches = t->value("searches", int64_t(0))};
      credits = m->value("credits", 0.0);
    }
  }
  // The relay counts the house model's calls under the session they came
  // in: one turn of a session runs at a time, so what it counted since the
  // last prompt is this turn's.
  if (const auto& spent = S.host->Near.Model.Spent; spec.id == "tulvox" && spent)
    credits = std::max(credits, spent(session));
  if (usage || tokens || credits > 0) {
    std::lock_guard lock(Mu);
    if (Run* r = Find(id)) {
      if (usage) r->usage = usage;
      if (tokens) r->tokens = tokens;
      // Rounded to two decimals: 0.126 becomes 12.6, then 13, and is stored as 0.13.
      if (spec.id == "tulvox" && credits > 0) r->credits = std::round(credits * 100) / 100;
    }
  }
  std::optional<errs::Error> err;
  if (!answer)
    err = answer.error().reason() == acp::kAuthRequired ? signInAsked(spec, *conn) : answer.error();
  finish(id, err, stopReason, true);
}

namespace {

// The agent as usage statistics name it.
std::string countedAgent(const std::string& agent) {
  // An agent outside this list is counted as "other", so its own id is not what gets sent.
  for (const char* known : {"codex", "claude", "gemini", "tulvox", "builtin"})
    if (agent == known) return agent;
  return "other";
}

}  // namespace

// Works in two holds of Mu. The first picks the outcome and the second writes it to the record,
// with Land in between. The record therefore still reads as active while edits are being landed,
// and Begin refuses another prompt on the thread until that is done.
void Agents::finish(const std::string& id, const std::optional<errs::Error>& err,
                    const std::string& stopReason, bool report) {
  Emit(id);
  const auto now = std::chrono::system_clock::now();
  std::string to, error, why, started, agent, agentID;
  bool paused = false, keep = false, signIn = false, houseFailed = false;
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r) return;
    r->ended = textfmt::RFC3339Nano(now);
    started = r->started;
    agent = countedAgent(r->agent);
    agentID = r->agent;
    turn& t = TurnOf(id);
    const bool halted = t.halt.stop_requested();
    why = t.Why;
    t.Conn.reset();
    if (t.phase != "landing" && t.phase != "over") t.phase = "landing";
    // In the same hold as the phase, so no card is shown after the release.
    releaseLocked(id);
    // The order of these cases matters. A pause wins over everything, and a run that already has a
    // final status keeps it. A stall comes before a stop, so a stalled turn that was also halted
    // ends as failed, not cancelled. A stop comes before err, so an error that follows a stop is
    // not shown as a failure.
    if (t.Pausing || r->status == "paused") {
      to = "paused";
      paused = true;
    } else if (!runs::Active(r->status)) {
      keep = true;
    } else if (t.stalled) {
      to = "failed";
      error = stalledWords(Waits.stall);
    } else if (halted || stopReason == "cancelled") {
      to = "cancelled";
    } else if (err) {
      to = "failed";
      error = err->message();
      signIn = err->reason() == acp::kAuthRequired;
      houseFailed = !signIn && r->agent == "tulvox";
    } else if (stopReason == "refusal") {
      to = "failed";
      error = "The agent declined";
    } else if (stopReason == "max_tokens" || stopReason == "max_turn_requests") {
      // Reaching a limit still counts as done, so the edits made so far are landed, with the note
      // kept in error.
      to = "done";
      error = "The agent stopped at its limit";
    } else {
      to = "done";
    }
    // Land reads this while the phase is "landing", because the record's own status is not updated
    // until the second hold.
    t.to = to;
  }
  if (to == "done") Land(id);
  // The agents list tells a signed-out agent by its last turn.
  if (signIn || to == "done") noteSignedOut(agentID, signIn);
  // A failed house turn is explained by the cloud's refusal since it began.
  std::optional<Refusal> houseRefusal;
  if (houseFailed) houseRefusal = refusalSince(*S.host, started);
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    auto t = turns_.find(id);
    if (t != turns_.end()) {
      t->second->phase = "over";
      // A resuming turn gets a new entry under the same id. Only the flag and the note carry over,
      // so the next go does not inherit the old stop request, phase or connection.
      const bool resuming = t->second->resuming;
      std::string note = t->second->note;
      turns_.erase(t);
      if (resuming) {
        turn& fresh = TurnOf(id);
        fresh.resuming = true;
        fresh.note = std::move(note);
      }
    }
    if (r && !keep) {
      if (paused) {
        r->ended = std::string(kZeroTime);
        // MarkPaused gets the turn's own reason, or the general one when none was given. The end
        // time set in the first hold is taken back just above, since a paused run has not ended.
        MarkPaused(*r, why.empty() ? "Paused when the editor stopped" : why, now);
      } else if (runs::Active(r->status)) {
        // The status is tested again before this because Mu was free during Land, and a status
        // settled meanwhile must not be overwritten.
        r->To(to);
        r->error = error;
        r->refusal.reset();
        if (signIn)
          r->refusal = Refusal{.code = std::string(kSignInRefusal)};
        else if (houseRefusal)
          r->refusal = houseRefusal;
      }
    }
  }
  noteTurn(id);
  // Comes after the entry was erased, so this turn no longer keeps its connection from being
  // reaped.
  reapRetired();
  // Cancelled and paused turns are not counted. A turn the agent declined is sent with ok false
  // but makes no error report, as err is empty then.
  if (report && (to == "done" || to == "failed")) {
    const auto& telemetry = S.host->Near.Telemetry;
    telemetry.Send("agent_run", {{"agent", agent}, {"ok", to == "done"}});
    if (to == "done")
      telemetry.Reach("first_agent_turn");
    else if (err)
      telemetry.Report("agent", agent, error);
  }
  Emit(id);
}

void Agents::reapRetired() {
  conns.reap([this](const acp::AcpConn& c) {
    // Tells reap whether a turn still holds this very connection, compared by address.
    for (const auto& [rid, t] : turns_)
      if (t->Conn.get() == &c) return true;
    return false;
  });
}

// Does nothing unless the run ended as done and its proposal is still open, so a second call after
// a successful landing changes nothing.
void Agents::Land(const std::string& id) {
  std::string status, proposal;
  std::string thread;
  std::map<std::string, std::string> variants;
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r) return;
    status = r->status;
    if (auto t = turns_.find(id); t != turns_.end() && t->second->phase == "landing")
      status = t->second->to;
    proposal = r->proposal;
    thread = ThreadKey(*r);
    variants = r->variants;
  }
  if (status != "done" || proposal.empty()) return;
  // While background work of the thread is still running, the proposal is left open and not
  // landed.
  if (Slots.BgRunning && Slots.BgRunning(S, thread)) return;
  auto e = S.Engine();
  if (!e) return;
  auto p = e->Proposal(proposal);
  if (!p || p->status != "open") return;
  auto kept = e->Keep(proposal, "agent");
  // Keep can fail as a call or return an outcome that is not ok. Either way the failure is logged
  // and the variants stay as they were.
  if (!kept || kept->status != engine::Outcome::ok) {
    logtail::Logf("{}: its proposal was not put on the timeline: {}", id,
                  kept ? kept->error : kept.error().message());
    return;
  }
  // With one variant kept, the others are discarded, and generated material is dropped only for
  // those whose discard succeeded. The loop walks a copy, so Mu is not held during engine calls.
  for (const auto& [name, other] : variants)
    if (other != proposal && e->Discard(other, "agent") && S.host->Near.DropGenerated)
      S.host->Near.DropGenerated(S, other);
  {
    std::lock_guard lock(Mu);
    // Begin copies variants from a thread's newest run, so clearing them keeps the next run from
    // inheriting proposals already settled here.
    if (Run* r = Find(id)) r->variants.clear();
  }
  StepAs(id, "keep", "Put the edits on the timeline", "", "done");
}

}  // namespace tulvo::runs
