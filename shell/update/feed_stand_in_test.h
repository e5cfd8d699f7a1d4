// A local HTTPS update feed for tests: python3's ssl server with a
// certificate from a CA that openssl makes in the test. Its answers come
// from routes.json in its folder, read at each request, and it writes one
// line per request (method, path, Authorization, Accept) to requests.log.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/testdir/loopback.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "internal/testdir/testdir.h"

namespace tulvo::shell {

// A route is found by the path without its query, then by "*", else it is a 404. "pieces" divides
// the body's length to get the step, so ten bytes in 3 pieces go out as four writes of 3, 3, 3 and
// 1. With "length" false the closed connection marks the end of the body. The file "ready" appears
// only when the port is bound and the certificate loaded.
inline constexpr char kFeedServer[] = R"PY(
import http.server, json, os, ssl, sys, time
here, port = sys.argv[1], int(sys.argv[2])
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def do_GET(self):
        with open(os.path.join(here, "requests.log"), "a") as log:
            log.write("GET %s\t%s\t%s\n" % (self.path, self.headers.get("Authorization", ""), self.headers.get("Accept", "")))
        routes = json.load(open(os.path.join(here, "routes.json")))
        r = routes.get(self.path.split("?")[0], routes.get("*", {"status": 404}))
        body = open(os.path.join(here, r["file"]), "rb").read() if "file" in r else r.get("body", "").encode()
        self.send_response(r.get("status", 200))
        if "location" in r: self.send_header("Location", r["location"])
        if r.get("length", True): self.send_header("Content-Length", str(len(body)))
        else: self.send_header("Connection", "close")
        self.end_headers()
        pieces = r.get("pieces", 1)
        step = max(1, len(body) // pieces)
        for at in range(0, len(body), step):
            self.wfile.write(body[at:at + step]); self.wfile.flush()
            time.sleep(r.get("pause", 0))
        if not r.get("length", True): self.close_connection = True
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(os.path.join(here, "srv.pem"), os.path.join(here, "srv.key"))
s = http.server.ThreadingHTTPServer(("127.0.0.1", port), H)
s.socket = ctx.wrap_socket(s.socket, server_side=True)
open(os.path.join(here, "ready"), "w").close()
s.serve_forever()
)PY";

// Runs the server as a child process for as long as the object lives. The certificates, the script
// and a first routes.json have to be in the folder before the fork, since the child reads them
// there.
class FeedStandIn {
 public:
  FeedStandIn() : port_(testdir::FreePort()) {
    std::ofstream(dir_ / "ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    // Makes the CA, then the server's key and request, then signs the request with the CA. The
    // steps are joined with &&, so the first that fails makes run() throw.
    run("cd " + dir_.path +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key"
        " -out ca.pem -days 2 -subj /CN=tulvo-test-ca"
        " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key"
        " -out srv.csr -subj /CN=localhost"
        " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem"
        " -days 2 -extfile ext");
    std::ofstream(dir_ / "feed.py") << kFeedServer;
    // The server opens this file at each request, so it must exist from the start; empty, it
    // answers 404 to everything.
    Routes(nlohmann::json::object());
    pid_ = ::fork();
    // The child leads its own process group, which the destructor kills. If python3 cannot be
    // started it leaves by _exit, so it never goes on running the test's code.
    if (pid_ == 0) {
      ::setpgid(0, 0);
      std::string port = std::to_string(port_), py = dir_ / "feed.py";
      ::execlp("python3", "python3", py.c_str(), dir_.path.c_str(), port.c_str(), nullptr);
      ::_exit(127);
    }
    // Looks for "ready" up to 100 times, 50 ms apart, so for about five seconds.
    for (int i = 0; i < 100 && !std::ifstream(dir_ / "ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The negative pid addresses the child's group, and waitpid collects the child. dir_ is
  // destroyed after this body, when the server is gone.
  ~FeedStandIn() {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // The part before the port has 18 characters, which a test uses to cut the port out.
  std::string URL(const std::string& path = "") const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string CA() const { return dir_ / "ca.pem"; }
  std::string Folder() const { return dir_.path; }
  // Replaces all routes at once, from the next request on.
  void Routes(const nlohmann::json& routes) { std::ofstream(dir_ / "routes.json") << routes.dump(); }
  // Written as binary, so the bytes served are the ones that were signed. A route refers to the
  // file by this name under "file".
  void File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // All requests since the start, as new routes do not clear the log; empty before the first one.
  std::string Requests() const {
    std::ifstream in(dir_ / "requests.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  // Output is thrown away, so the exception carries the command that failed.
  static void run(const std::string& cmd) {
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + cmd);
  }
  testdir::TempDir dir_{"tulvo-feed"};
  uint16_t port_;
  pid_t pid_ = -1;
};

}  // namespace tulvo::shell
