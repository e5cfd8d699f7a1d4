/*
 * Checks the backend client and the service calls built on it against a Recorder, which listens on
 * a port of its own, gives a fixed reply and keeps the requests it heard. Tests that send requests
 * first write host.json, because the client reads its token from there at each call. The folder of
 * that file is shared by the whole process, so each such test puts in the text it needs and does
 * not rely on what an earlier one left.
 */
#include "shell/service/backend_client.h"

#include <gtest/gtest.h>

#include <fstream>

#include "internal/testdir/testdir.h"
#include "shell/service/finding.h"
#include "shell/service/recorder_test.h"
#include "shell/service/service_calls.h"

namespace tulvo::shell {
namespace {

using namespace std::chrono_literals;

// host_folder is fixed once a process: every test writes its host.json
// there, whichever test fixed it.
std::string hostDir() {
  // Static, so that the folder is made once and outlasts the single test; the client keeps using
  // its path for the rest of the process.
  static testdir::TempDir dir("shell-host");
  set_host_folder(dir.path);
  return *host_folder();
}

// The unnamed stream is closed when the statement ends, so the next request reads the full text.
void writeHost(const std::string& text) { std::ofstream(hostDir() + "/host.json") << text; }

TEST(BackendRequest, WritesTheExactHeadWithTheTokenOfHostJson) {
  struct Case {
    std::string host, method, body, head;
  };
  // A token that is a string is sent; a number or a file that is not JSON leaves the Authorization
  // line out altogether. The body {"when":"idle"} has 15 bytes, which is the Content-Length
  // expected.
  for (const auto& c : std::vector<Case>{
           {R"({"token":"t0k"})", "GET", "",
            "GET /api/host HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: "
            "Bearer t0k\r\n"
            "Content-Type: application/json\r\nContent-Length: 0\r\n\r\n"},
           {R"({"token":7})", "GET", "",
            "GET /api/host HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
            "Content-Type: application/json\r\nContent-Length: 0\r\n\r\n"},
           {"not json", "POST", R"({"when":"idle"})",
            "POST /api/host HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
            "Content-Type: application/json\r\nContent-Length: 15\r\n\r\n{\"when\":\"idle\"}"},
       }) {
    writeHost(c.host);
    Recorder backend("HTTP/1.0 200 OK\r\n\r\n{}");
    EXPECT_EQ(backend_request(backend.port, c.method, "/api/host", c.body, 3s), "{}");
    // Stops the test here if nothing was heard, as the next line reads the first request.
    ASSERT_EQ(backend.Requests().size(), 1u);
    EXPECT_EQ(backend.Requests()[0], c.head);
  }
}

TEST(BackendRequest, GivesTheBodyOfAnyStatusAndNoneForABrokenReply) {
  writeHost("{}");
  struct Case {
    std::string reply;
    std::optional<std::string> body;
  };
  // An error status still gives its body, and an empty body is an empty string rather than none.
  // The third reply ends after one header line with no blank line, and the fourth has bytes that
  // cannot occur in UTF-8.
  for (const auto& c : std::vector<Case>{
           {"HTTP/1.0 409 Conflict\r\nContent-Type: application/json\r\n\r\n{\"error\":\"held\"}",
            R"({"error":"held"})"},
           {"HTTP/1.0 200 OK\r\n\r\n", ""},
           {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n", std::nullopt},
           {"HTTP/1.0 200 OK\r\n\r\n\xff\xfe", std::nullopt},
       }) {
    Recorder backend(c.reply);
    EXPECT_EQ(backend_request(backend.port, "GET", "/api/host", "", 3s), c.body) << c.reply;
  }
  EXPECT_FALSE(backend_request(0, "GET", "/api/host", "", 3s));
}

TEST(BackendRequest, GivesUpOnABackendThatNeverAnswers) {
  writeHost("{}");
  Recorder silent("", true);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(backend_request(silent.port, "GET", "/api/host", "", 1s));
  auto took = std::chrono::steady_clock::now() - start;
  // The wait for the reply should end after the 1 s time-out, and the whole call has a deadline of
  // 2 s; both bounds leave some slack.
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 2500ms);
}

TEST(HostFile, NamesItsPortAtTheEndOfTheUrl) {
  struct Case {
    std::string url;
    std::optional<uint16_t> port;
  };
  // The port is what follows the last colon, or the whole text if there is none, with closing
  // slashes dropped. A plus sign is accepted, while a minus sign, an empty text and 65536, one
  // above the 16-bit limit, give none.
  for (const auto& c : std::vector<Case>{{"http://127.0.0.1:47620/", 47620},
                                         {"http://127.0.0.1:47620", 47620},
                                         {"http://127.0.0.1", std::nullopt},
                                         {"8790", 8790},
                                         {"http://127.0.0.1:+81//", 81},
                                         {"http://127.0.0.1:65536", std::nullopt},
                                         {"http://127.0.0.1:-1", std::nullopt},
                                         {"http://127.0.0.1:", std::nullopt}})
    EXPECT_EQ(port_of_url(c.url), c.port) << c.url;
}

TEST(ServiceCalls, CountTheWorkAndListTheOpenProjects) {
  writeHost("{}");
  struct Case {
    std::string working;
    uint64_t busy;
  };
  // The first case adds 1, 0 and 2 and leaves scripts out. In the second the negative number and
  // the string count as nothing, so 1 remains, and a value that is not an object gives 0.
  for (const auto& c : std::vector<Case>{{R"({"turns":1,"renders":0,"imports":2,"scripts":5})", 3},
                                         {R"({"turns":-1,"renders":"1","imports":1})", 1},
                                         {R"(7)", 0}}) {
    Recorder backend("HTTP/1.0 200 OK\r\n\r\n{\"working\":" + c.working + "}");
    EXPECT_EQ(backend_busy_count(backend.port), c.busy) << c.working;
  }
  EXPECT_EQ(backend_busy_count(0), 0u);
  // Rows whose id is missing or not a string are passed over, and the others keep their order.
  Recorder rows(
      "HTTP/1.0 200 OK\r\n\r\n[{\"id\":\"p1\"},{\"name\":\"no id\"},{\"id\":3},{\"id\":\"p2\"}]");
  EXPECT_EQ(open_project_ids(rows.port), (std::vector<std::string>{"p1", "p2"}));
  // Both calls get the same error object: where a list is expected it gives an empty list, and the
  // request to open counts as refused.
  Recorder error("HTTP/1.0 400 Bad Request\r\n\r\n{\"error\":\"no\"}");
  EXPECT_TRUE(list_open_projects(error.port).empty());
  EXPECT_FALSE(request_open_project(error.port, "relative/path"));
}

TEST(ServiceCalls, StopAsksWithTheWork) {
  EXPECT_EQ(stop_body("stop"), R"({"when":"now","work":"stop"})");
  // {"when":"now","work":"pause"} is 29 characters long, so no spaces are written.
  EXPECT_EQ(stop_body("pause").size(), 29u);
  writeHost("{}");
  Recorder backend("HTTP/1.0 200 OK\r\n\r\n{}");
  stop_backend(backend.port, "pause");
  ASSERT_EQ(backend.Requests().size(), 1u);
  // Including the blank line in the match shows that nothing else stands in the body.
  EXPECT_TRUE(backend.Requests()[0].ends_with("\r\n\r\n{\"when\":\"now\",\"work\":\"pause\"}"));
  EXPECT_TRUE(backend.Requests()[0].starts_with("POST /api/host/stop HTTP/1.0\r\n"));
}

TEST(ServiceState, CountsTheProjectsOfOpenJson) {
  testdir::TempDir data("shell-state");
  Service service;
  // With no open.json yet the count is 0, and a new Service starts out as "starting".
  EXPECT_EQ(service_state(service, data.path),
            (nlohmann::json{{"state", "starting"}, {"projects", 0}}));
  std::ofstream(data / "open.json") << R"([{"id":"a"},{"id":"b"}])";
  service.SetStatus(ServiceStatus::failed);
  EXPECT_EQ(service_state(service, data.path),
            (nlohmann::json{{"state", "failed"}, {"projects", 2}}));
  // An object in place of the list counts as no projects.
  std::ofstream(data / "open.json") << "{}";
  EXPECT_EQ(service_state(service, data.path)["projects"], 0);
}

TEST(WaitPortClosed, AnswersAtOnceForAClosedPortAndFalseForNoTime) {
  Recorder open("HTTP/1.0 200 OK\r\n\r\n");
  // The recorder goes on listening, so the answer is false both with no time to wait and after a
  // wait of 300 ms. Port 0 below counts as closed.
  EXPECT_FALSE(wait_port_closed(open.port, 0ms));
  EXPECT_FALSE(wait_port_closed(open.port, 300ms));
  EXPECT_TRUE(wait_port_closed(0, 1s));
}

}  // namespace
}  // namespace tulvo::shell
