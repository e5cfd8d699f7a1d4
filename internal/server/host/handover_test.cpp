// The cookie hand-over in a real browser: a page opened with ?token lands
// on the same page without it, and its own requests carry the cookie.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "internal/server/host/callers.h"
#include "internal/server/host/guard.h"
#include "internal/server/http/client_test.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {
namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

// The page writes the status, the body and its own query string into its text, since the dumped
// DOM is all the test gets to see.
constexpr const char* kPage = R"(<!doctype html><html><body><pre id="out">waiting</pre><script>
fetch('/api/app').then(r => r.text().then(t => {
  document.getElementById('out').textContent = 'status ' + r.status + ' ' + t + ' at ' + location.search;
}));
</script></body></html>)";

std::string run(const std::string& cmd) {
  std::string out;
  // The deleter closes the pipe and waits for the command; its exit status is dropped, so a failed
  // browser shows only as missing output.
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
  if (!p) return out;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p.get())) out.append(buf.data(), n);
  return out;
}

TEST(Handover, ABrowserPageFetchesWithTheCookieAfterTheRedirect) {
  if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << "no chromium";
  Host h;
  h.Token = NewSecret();
  h.Key = NewSecret();
  Proj none;
  Mux mux;
  mux.Handle("GET /api/app", appRoute([](Response& res, Request& req) {
               WriteJSON(res, nlohmann::json{{"caller", int(callerOf(req))}});
             }));
  mux.Handle("GET /", [](Response& res, Request&) {
    res.set(http::field::content_type, "text/html; charset=utf-8");
    res.body() = kPage;
  });
  // Empty until the listener has a port to put in Addr; no request is sent before it is assigned.
  Service gate;
  auto l = Listener::Listen("127.0.0.1:0", testing::ForwardTo(gate));
  ASSERT_TRUE(l);
  std::string port = std::to_string((*l)->Port());
  h.Addr = "127.0.0.1:" + port;
  gate = guard(
      Server{&h, &none}, [&](Response& res, Request& req) { mux.Serve(res, req); }, h.Token, "");

  // A profile of its own keeps the cookies of other browser runs out of the test.
  auto profile =
      std::filesystem::temp_directory_path() / ("handover-" + std::to_string(::getpid()));
  // Chromium won't start as root with its sandbox on, hence the check of the user id. The virtual
  // time budget gives the fetch time to finish before the DOM is dumped, and the quotes keep the
  // shell from splitting the URL at its ampersand.
  std::string cmd =
      std::string("timeout 90 ") + kChromium + " --headless" +
      (::geteuid() == 0 ? " --no-sandbox" : "") +
      " --disable-gpu --disable-dev-shm-usage --no-first-run --user-data-dir=" + profile.string() +
      " --virtual-time-budget=10000 --dump-dom 'http://127.0.0.1:" + port +
      "/?home&token=" + h.Token + "' 2>/dev/null";
  std::string dom = run(cmd);
  std::filesystem::remove_all(profile);
  // Status 200 shows that the cookie came along, as the fetch carries no token itself, and
  // "?home=" that the token has left the address.
  EXPECT_NE(dom.find("status 200 {\"caller\":0}\n at ?home="), std::string::npos) << dom;
}

}  // namespace
}  // namespace tulvo::server
