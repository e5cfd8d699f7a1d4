/*
 * Completes an audit record from a result envelope before sending that envelope, and picks the
 * name a step is recorded under.
 */
#include "internal/server/scripts/answer.h"

#include "internal/jsonform/record.h"
#include "internal/server/http/reply.h"
#include "internal/server/oprun/edit.h"

namespace tulvo::scripts {

void answer(const server::Server& s, server::Response& res, Answer a) {
  a.rec.execution_id = a.env.execution_id;
  a.rec.status = a.env.status;
  if (a.env.status != "ok") {
    // The message is the result itself or its "error" string. A failed result of another shape
    // leaves the record's error as the caller set it.
    const nlohmann::json& r = a.env.result;
    if (r.is_string())
      a.rec.error = r.get<std::string>();
    else if (r.is_object() && r.contains("error") && r["error"].is_string())
      a.rec.error = r["error"].get<std::string>();
  }
  server::Audit(s, std::move(a.rec));
  server::WriteJSON(res, a.env);
}

std::string whoOf(const server::Request& req, const std::string& claimed, const std::string& def) {
  // Admission takes the mark off every request the host token did not admit.
  if (!req.Header("X-Tulvo-Script").empty()) return "script";
  return oprun::EditorOf(req, claimed, def);
}

}  // namespace tulvo::scripts
