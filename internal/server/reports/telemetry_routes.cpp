/*
 * Registers the page's telemetry and problem-report routes and turns each request into calls on
 * the host's telemetry client. Except for the event listing, the handlers go through withClient,
 * which answers 503 while the host holds no client. A handler that takes a body parses it into a
 * struct first and answers 400 before the client is touched. A change of choice goes out to the
 * host's app subscribers as well as to the caller.
 */
#include "internal/server/reports/telemetry_routes.h"

#include <chrono>
#include <optional>
#include <tuple>
#include <vector>

#include "internal/logtail/log.h"
#include "internal/logtail/tail.h"
#include "internal/osproc/system.h"
#include "internal/server/host/callers.h"
#include "internal/server/host/mode.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/http/reply.h"
#include "internal/telemetry/client.h"
#include "internal/telemetry/schema.h"
#include "internal/telemetry/scrub.h"

namespace tulvo::reports {
namespace {

using nlohmann::json;
using server::Request;
using server::Response;
using server::Server;

// An absent member stays empty, which Choose can tell from false: {"milestones": true} says
// nothing about crash or usage.
struct choiceBody {
  std::optional<bool> crash, usage, milestones;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("crash", &choiceBody::crash), field("usage", &choiceBody::usage),
                      field("milestones", &choiceBody::milestones)};
  }
};

struct pageEvent {
  std::string name;
  // Kept as raw JSON because the properties differ from event to event.
  json props;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("name", &pageEvent::name), field("props", &pageEvent::props)};
  }
};
struct eventsBody {
  std::vector<pageEvent> events;
  static constexpr auto fields() {
    return std::tuple{jsonform::field("events", &eventsBody::events)};
  }
};
// Read as plain values: a Unix time in milliseconds is past the bound of
// the records' whole numbers.
struct errorsBody {
  std::vector<json> reports;
  static constexpr auto fields() {
    return std::tuple{jsonform::field("reports", &errorsBody::reports)};
  }
};

// An absent key and a value that is no string both read as "", so {"kind": 7} counts as having no
// kind.
std::string textOf(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}
struct reportBody {
  std::string words, log;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("words", &reportBody::words), field("log", &reportBody::log)};
  }
};
struct queued {
  // The sum of what the client's Event or Error calls return, so it can be less than the number of
  // entries sent.
  int64_t queued = 0;
  static constexpr auto fields() { return std::tuple{jsonform::field("queued", &queued::queued)}; }
};
struct telemetryMessage {
  // Tags the message so that a subscriber can tell what it carries.
  std::string type = "telemetry";
  telemetry::View telemetry;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("type", &telemetryMessage::type),
                      field("telemetry", &telemetryMessage::telemetry)};
  }
};
struct reportInfo {
  std::string version, mode, system, os, arch, log;
  bool sends = false;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("version", &reportInfo::version), field("mode", &reportInfo::mode),
                      field("system", &reportInfo::system),   field("os", &reportInfo::os),
                      field("arch", &reportInfo::arch),       field("log", &reportInfo::log),
                      field("sends", &reportInfo::sends)};
  }
};

// The routes answer only with a client; main always makes one.
using clientHandler = void (*)(const Server&, telemetry::Client&, Response&, Request&);

// The handler keeps its own copy of s, so the reference passed at registration need not last. The
// host's client is looked up on each request, so one made after registration is still found.
server::Handler withClient(const Server& s, clientHandler f) {
  return server::appRoute([s, f](Response& res, Request& req) {
    if (!s.host->Telem) return server::Fail(res, 503, "telemetry has not started");
    f(s, *s.host->Telem, res, req);
  });
}

void choose(const Server& s, telemetry::Client& c, Response& res, Request& req) {
  choiceBody body;
  if (auto st = server::ReadJSON(req, body); !st)
    return server::Fail(res, 400, st.error().message());
  auto [view, saved] = c.Choose(body.crash, body.usage, body.milestones);
  // A choice that could not be saved ends here, before the milestone and before subscribers are
  // told of it.
  if (!saved) return server::Fail(res, 500, saved.error().message());
  // The order of the tests matters: Milestone is called only when milestones are on and a project
  // is listed. When it reports true the view is read again, so that the waiting count in the
  // answer includes the new entry, 1 rather than 0 on an empty queue.
  if (view.milestones && !server::ListProjects(*s.host).empty() && c.Milestone("first_project"))
    view = c.View();
  // Sent before the answer is written, and with the same view, so a subscriber already has the
  // message when the caller gets its reply.
  s.host->AppSubs.Emit(jsonform::toJSON(telemetryMessage{.telemetry = view}));
  server::WriteJSON(res, view);
}

void pageEvents(const Server&, telemetry::Client& c, Response& res, Request& req) {
  eventsBody body;
  if (auto st = server::ReadJSON(req, body); !st)
    return server::Fail(res, 400, st.error().message());
  queued n;
  // An event the client does not take adds nothing and does not stop the ones after it.
  for (const auto& e : body.events) n.queued += c.Event(e.name, e.props);
  server::WriteJSON(res, n);
}

void pageErrors(const Server&, telemetry::Client& c, Response& res, Request& req) {
  errorsBody body;
  if (auto st = server::ReadJSON(req, body); !st)
    return server::Fail(res, 400, st.error().message());
  // All entries are checked before the first is queued, so [{}, 3] is refused whole and leaves
  // nothing behind.
  for (const auto& j : body.reports)
    if (!j.is_object()) return server::Fail(res, 400, "a report is an object");
  queued n;
  for (const auto& j : body.reports) {
    // A report that comes as "crash", or with no kind at all, is queued as "page"; "agent" stays
    // as it is.
    telemetry::Report r{.kind = textOf(j, "kind"),
                        .type = textOf(j, "type"),
                        .message = textOf(j, "message"),
                        .stack = textOf(j, "stack")};
    // Without a numeric time the report keeps the default of its type.
    if (auto t = j.find("time"); t != j.end() && t->is_number()) r.time = t->get<int64_t>();
    // The page speaks only for itself and its agents.
    if (r.kind != "page" && r.kind != "agent") r.kind = "page";
    n.queued += c.Error(std::move(r));
  }
  server::WriteJSON(res, n);
}

void flush(const Server&, telemetry::Client& c, Response& res, Request& req) {
  // Lives until the handler returns, so its token stays valid for the whole Flush call.
  server::HangUpWatch gone(req);
  if (auto st = c.Flush(gone.Token(), std::chrono::seconds(30)); !st) {
    // Written by hand: the service's refusal is no fault of the editor's
    // for the Failed hook, and an answer of the moment is not kept.
    res.result(502);
    res.set(server::http::field::content_type, "application/json");
    res.body() = json{{"error", st.error().message()}}.dump() + "\n";
    return;
  }
  // Read after the flush, so the waiting count is what is left.
  server::WriteJSON(res, c.View());
}

void reportGet(const Server& s, telemetry::Client& c, Response& res, Request&) {
  // Scrubbing replaces text and can change its length, so the cut to 8192 comes after it to hold
  // the bound.
  std::string log = telemetry::CutBytes(telemetry::Scrub(logtail::Service().Last(120, 8192)), 8192);
  server::WriteJSON(res, reportInfo{.version = s.host->Version,
                                    .mode = server::Mode(s),
                                    .system = osproc::System(),
                                    .os = "linux",
                                    .arch = "amd64",
                                    .log = std::move(log),
                                    .sends = c.Reports()});
}

void reportPost(const Server&, telemetry::Client& c, Response& res, Request& req) {
  reportBody body;
  if (auto st = server::ReadJSON(req, body); !st)
    return server::Fail(res, 400, st.error().message());
  // Empty words and words of whitespace alone, such as "  \n ", are refused before anything is
  // sent.
  if (body.words.find_first_not_of(" \t\r\n\v\f") == std::string::npos)
    return server::Fail(res, 400, "say what happened");
  server::HangUpWatch gone(req);
  // The system text is read here and not taken from the body.
  if (auto st = c.Send(gone.Token(), body.words, osproc::System(), body.log); !st) {
    // The case is told apart by its message text, so Send must fail with exactly kNoReports for
    // this 409; other wording falls through to the 502.
    if (st.error().message() == telemetry::kNoReports)
      return server::Fail(res, 409, telemetry::kNoReports);
    // The cause goes to the log alone; the page gets a fixed sentence.
    logtail::Logf("report: {}", st.error().message());
    return server::Fail(res, 502, "the report could not reach tulvolabs");
  }
  server::WriteJSON(res, json{{"sent", true}});
}

}  // namespace

void TelemetryModule(const Server& s, server::Mux& mux) {
  mux.Handle("GET /api/telemetry",
             withClient(s, [](const Server&, telemetry::Client& c, Response& res, Request&) {
               server::WriteJSON(res, c.View());
             }));
  mux.Handle("PATCH /api/telemetry", withClient(s, choose));
  // Needs no client, since the listing does not depend on the host, so it is answered even where
  // the other routes give 503.
  mux.Handle("GET /api/telemetry/events", server::appRoute([](Response& res, Request&) {
               server::WriteJSON(res, telemetry::Events().Listed());
             }));
  mux.Handle("POST /api/telemetry/events", withClient(s, pageEvents));
  mux.Handle("POST /api/telemetry/errors", withClient(s, pageErrors));
  mux.Handle("POST /api/telemetry/flush", withClient(s, flush));
  mux.Handle("GET /api/report", withClient(s, reportGet));
  mux.Handle("POST /api/report", withClient(s, reportPost));
}

}  // namespace tulvo::reports
