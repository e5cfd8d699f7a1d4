/*
 * Compounds a range of a timeline and decomposes a clip, each as an HTTP route and as an op
 * runner, and has a route that answers a timeline as a source. Both ways of compounding meet in
 * MakeCompound and CompoundJSON, so they answer with the same object, while decomposing goes
 * straight to the engine from each side. The routes check the JSON body field by field and work
 * out the editor from the caller; the runners take their values and editor from the OpCall.
 */
#include "internal/server/oprun/compounds.h"

#include <cctype>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/writer.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/callers.h"
#include "internal/server/http/reply.h"

namespace tulvo::oprun {

using nlohmann::json;
using server::Request;
using server::Response;
using server::Server;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters for bytes above 127: where char is signed they are negative, and tolower is
  // undefined for such values.
  for (char& ch : out) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// A body's value by key, the key matched without regard to case; null when
// absent.
const json& keyed(const json& body, std::string_view key) {
  // Static, because a reference to it is returned and must outlive the call. A found value is a
  // reference into body and lives only as long as body does. The key has to be passed in lower
  // case, since only the body's side is lowered.
  static const json none;
  for (auto it = body.begin(); it != body.end(); ++it)
    if (lower(it.key()) == key) return it.value();
  return none;
}

// An absent or null value succeeds and leaves into untouched, so the caller's starting value
// serves as the default.
errs::Status readText(const json& body, std::string_view key, std::string& into) {
  const json& v = keyed(body, key);
  if (v.is_null()) return {};
  if (!v.is_string())
    return errs::Error(errs::Kind::invalid, fmt::format("{} must be a text", key));
  into = v.get<std::string>();
  return {};
}

errs::Status readWhole(const json& body, std::string_view key, int64_t& into) {
  const json& v = keyed(body, key);
  if (v.is_null()) return {};
  if (v.is_number_integer()) {
    into = v.get<int64_t>();
    return {};
  }
  // Some clients write whole numbers with a fraction part: 25.0 is taken as 25, while 25.5 falls
  // through to the error.
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (d == double(int64_t(d))) {
      into = int64_t(d);
      return {};
    }
  }
  return errs::Error(errs::Kind::invalid, fmt::format("{} must be a whole number", key));
}

errs::Result<json> objectBody(const Request& req) {
  auto body = server::ReadBody(req);
  if (!body) return body.error();
  if (!body->is_object()) return errs::Error(errs::Kind::invalid, "the body must be a JSON object");
  return std::move(*body);
}

// Who the edit is recorded as: the app names itself or is the artist; a
// script or an agent is what its token says, whatever its body claims.
std::string editor(const Request& req, const std::string& claimed) {
  switch (server::callerOf(req)) {
    case server::callerKind::byHost:
      return claimed.empty() ? "you" : claimed;
    case server::callerKind::byScript:
      return "script";
    case server::callerKind::byThread:
    case server::callerKind::byShell:
      return "agent";
  }
  // Reached only by a value that none of the cases names.
  return "you";
}

// Takes a body that is JSON text already and sends it as it is, without parsing and writing it
// again.
void writeRaw(Response& res, std::string body) {
  res.set(server::http::field::content_type, "application/json");
  res.set(server::http::field::cache_control, "no-store");
  body += '\n';
  res.body() = std::move(body);
}

void compoundRoute(const Server& s, Response& res, Request& req) {
  auto body = objectBody(req);
  if (!body) return server::Fail(res, 400, body.error().message());
  int64_t from = 0, to = 0;
  std::string name, by;
  std::vector<std::string> tracks;
  // Each read runs only if the one before it worked, so the answer names the first bad field and a
  // later success can't hide it.
  errs::Status read = readWhole(*body, "from", from);
  if (read) read = readWhole(*body, "to", to);
  if (read) read = readText(*body, "name", name);
  if (read) read = readText(*body, "by", by);
  if (const json& listed = keyed(*body, "tracks"); read && !listed.is_null()) {
    if (!listed.is_array()) read = errs::Error(errs::Kind::invalid, "tracks must be a list");
    // This also runs when tracks isn't a list, since a plain value iterates once as itself. read
    // has failed by then, so neither branch does anything and the first error stands.
    for (const json& t : listed)
      if (read && !t.is_string())
        read = errs::Error(errs::Kind::invalid, "tracks must be a list of track ids");
      else if (read)
        tracks.push_back(t.get<std::string>());
  }
  if (!read) return server::Fail(res, 400, read.error().message());
  auto made =
      MakeCompound(s, std::string(req.PathValue("id")), from, to, tracks, name, editor(req, by));
  if (!made) return server::Fail(res, 400, made.error().message());
  writeRaw(res, CompoundJSON(*made));
}

void decomposeRoute(const Server& s, Response& res, Request& req) {
  auto body = objectBody(req);
  if (!body) return server::Fail(res, 400, body.error().message());
  std::string clip, by;
  errs::Status read = readText(*body, "clip", clip);
  if (read) read = readText(*body, "by", by);
  if (!read) return server::Fail(res, 400, read.error().message());
  auto r = s.Engine()->Decompose(std::string(req.PathValue("id")), clip, editor(req, by));
  if (!r) return server::Fail(res, 400, r.error().message());
  writeRaw(res, engine::toJSON(*r));
}

// A failure here is answered with 404, where the two editing routes use 400 for a refused edit.
void sourceRoute(const Server& s, Response& res, Request& req) {
  auto src = s.Engine()->AsSource(std::string(req.PathValue("id")));
  if (!src) return server::Fail(res, 404, src.error().message());
  server::WriteJSON(res, *src);
}

}  // namespace

// engine::toJSON already gives text, so the object is put together around it. The result must
// remain valid JSON, because runCompound parses it back.
std::string CompoundJSON(const CompoundMade& made) {
  std::string out = "{\"result\":";
  out += engine::toJSON(made.result);
  out += ",\"source\":";
  jsonform::appendString(out, made.source);
  out += ",\"timeline\":";
  jsonform::appendString(out, made.timeline);
  out += "}";
  return out;
}

errs::Result<CompoundMade> MakeCompound(const Server& s, const std::string& timeline, int64_t from,
                                        int64_t to, const std::vector<std::string>& tracks,
                                        const std::string& name, const std::string& by) {
  auto e = s.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  auto made = e->Compound(timeline, from, to, tracks, name, by.empty() ? "you" : by);
  if (!made) return made.error();
  // The engine call can succeed without making a nested timeline. That counts as a refusal, with
  // the engine's own reason if it gave one, so callers can rely on timeline and source being set.
  if (!made->nested)
    return errs::Error(errs::Kind::refused, made->result.error.empty() ? "the compound did not land"
                                                                       : made->result.error);
  CompoundMade out;
  out.timeline = made->nested->id;
  out.source = "tl_" + made->nested->id;
  out.result = std::move(made->result);
  return out;
}

namespace {

errs::Result<server::OpOut> runCompound(server::OpCall& c) {
  auto made = MakeCompound(c.Srv, c.Tl, c.Int("from", 0), c.Int("to", 0), c.Strs("tracks"),
                           c.Str("name"), c.Ctx.By);
  if (!made) return made.error();
  server::OpOut out;
  // Parsed from the same text the route sends, so both ways in answer alike.
  out.Result = json::parse(CompoundJSON(*made));
  return out;
}

errs::Result<server::OpOut> runDecompose(server::OpCall& c) {
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  // The fallback to "you" is needed here because this goes straight to the engine; for compounds
  // MakeCompound does it.
  auto r = e->Decompose(c.Tl, c.Str("clip"), c.Ctx.By.empty() ? "you" : c.Ctx.By);
  if (!r) return r.error();
  server::OpOut out;
  out.Result = json::parse(engine::toJSON(*r));
  return out;
}

}  // namespace

std::map<std::string, server::OpRunner, std::less<>> compoundRunners() {
  return {{"timeline.compound", runCompound}, {"timeline.decompose", runDecompose}};
}

void CompoundsModule(const Server& s, server::Mux& mux) {
  // The server handle and the route pointer are captured by value, because the handlers are called
  // long after this function and its parameters are gone.
  auto bind = [s](void (*route)(const Server&, Response&, Request&)) -> server::Handler {
    return [s, route](Response& res, Request& req) { route(s, res, req); };
  };
  mux.Handle("POST /api/timelines/{id}/compound", server::need(s, bind(compoundRoute)));
  mux.Handle("POST /api/timelines/{id}/decompose", server::need(s, bind(decomposeRoute)));
  mux.Handle("POST /api/timelines/{id}/source", server::need(s, bind(sourceRoute)));
}

}  // namespace tulvo::oprun
