/*
 * Serves the style editor's two requests with one handler. A PUT is parsed in full, then writes
 * the members it gives, and then takes the same path as a GET, which reads both files and answers
 * with their texts. Whichever step fails sends the reply itself, so the handler must return at
 * once and not write a second one.
 */
#include "internal/server/agent/setup/style_route.h"

#include <optional>
#include <string>

#include "internal/agent/style.h"
#include "internal/safefile/write.h"
#include "internal/server/agent/setup/style.h"
#include "internal/server/host/adapters.h"
#include "internal/server/http/reply.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::setup {

namespace {

// Absent and null members both leave their file alone.
struct styleChange {
  // The optional keeps "not given" apart from an empty text, which does overwrite the file.
  std::optional<std::string> user;
  std::optional<std::string> project;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("user", &styleChange::user), field("project", &styleChange::project)};
  }
};

// The reply fills this by position, so the order of the members matters: user first, then project.
struct styleTexts {
  std::string user;
  std::string project;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("user", &styleTexts::user), field("project", &styleTexts::project)};
  }
};

// Writes the text to its file; false once the answer is sent.
bool put(server::Response& res, const std::string& path, const std::optional<std::string>& text) {
  if (!text) return true;
  if (path.empty()) {
    server::Fail(res, 409, "no project is open");
    return false;
  }
  // The file ends in one line feed whatever the editor sent. An empty text is stored as a lone
  // line feed and reads back as empty.
  if (auto st = safefile::Write(path, textfmt::TrimSpace(*text) + "\n", 0644); !st) {
    server::Fail(res, 500, st.error().message());
    return false;
  }
  return true;
}

}  // namespace

void StyleRoute(const server::Server& s, server::Response& res, server::Request& req) {
  auto paths = StylePaths(s);
  if (req.msg.method() == server::http::verb::put) {
    styleChange change;
    if (auto st = server::ReadJSON(req, change); !st) {
      server::Fail(res, 400, st.error().message());
      return;
    }
    // The user's text goes first and a failure stops the rest. Nothing is rolled back: when the
    // project's write fails, the user's file keeps its new text.
    if (!put(res, paths.artist, change.user) || !put(res, paths.project, change.project)) return;
  }
  // Read from disk again, so after a PUT the editor gets the trimmed text and not what it sent.
  server::WriteJSON(res, styleTexts{agent::ReadText(paths.artist), agent::ReadText(paths.project)});
}

void StyleModule(const server::Server& s, server::Mux& mux) {
  // The handler holds its own copy of s, since it runs after this function has returned.
  auto route = server::need(
      s, [s](server::Response& res, server::Request& req) { StyleRoute(s, res, req); });
  mux.Handle("GET /api/style", route);
  mux.Handle("PUT /api/style", route);
}

}  // namespace tulvo::setup
