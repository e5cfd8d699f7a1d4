/*
 * Pins down the exact bytes, status and headers of the answers, and which bodies are accepted as
 * JSON. Most tests call the functions on a bare Response or a Request built by withBody. The last
 * one goes through a Served instance, since the size limit is enforced before a handler runs. The
 * Failed hook is a global, so the test that sets it must also clear it.
 */
#include "internal/server/http/reply.h"

#include <gtest/gtest.h>

#include <vector>

#include "internal/server/http/client_test.h"

namespace tulvo::server {
namespace {

using testing::Field;
using testing::Send;
using testing::Served;

TEST(FailAs, WritesSortedKeysEscapedAndALineFeed) {
  struct Case {
    int status;
    const char* kind;
    const char* msg;
    const char* body;
  };
  for (const Case& c : std::vector<Case>{
           {409, "project_held", "this project is open in an editor",
            R"({"code":"project_held","error":"this project is open in an editor"})"
            "\n"},
           {400, "", "want <a> & <b>",
            R"({"error":"want \u003ca\u003e \u0026 \u003cb\u003e"})"
            "\n"},
       }) {
    Response res;
    // Set beforehand so that the count of 0 below shows FailAs removing it.
    res.set(http::field::cache_control, "no-store");
    FailAs(res, c.status, c.kind, c.msg);
    EXPECT_EQ(res.result_int(), c.status);
    EXPECT_EQ(res.body(), c.body);
    EXPECT_EQ(res[http::field::content_type], "application/json");
    EXPECT_EQ(res.count(http::field::cache_control), 0u);
  }
}

TEST(FailAs, TellsTheFailedHookBeforeWritingExceptFor502) {
  std::vector<std::pair<int, std::string>> told;
  Response* seen = nullptr;
  // seen is captured by reference and moved to the current Response in the loop, so the hook can
  // look at the answer while FailAs is still at work on it.
  Failed = [&](int status, std::string_view msg) {
    told.emplace_back(status, std::string(msg));
    EXPECT_TRUE(seen->body().empty()) << "the hook runs before the body is written";
  };
  for (int status : {500, 502, 503, 404}) {
    Response res;
    seen = &res;
    Fail(res, status, "broke");
  }
  // The hook refers to locals of this test; left in place, a later answer of 500 would call into
  // variables that are gone.
  Failed = nullptr;
  // 502 is excepted and 404 is below 500, so two of the four statuses are told, in order.
  EXPECT_EQ(told, (std::vector<std::pair<int, std::string>>{{500, "broke"}, {503, "broke"}}));
}

TEST(FailFor, ARefusalKeepsItsStatusThroughWrapping) {
  Response res;
  // The invalid kind shows through the outer error and gives 400, not the 500 passed as fallback.
  // The outer "open /x" is left out of the body because only the cause is sent.
  FailFor(res, errs::Error("open", "/x", errs::Error(errs::Kind::invalid, "bad name")), 500);
  EXPECT_EQ(res.result_int(), 400);
  EXPECT_EQ(res.body(), "{\"error\":\"bad name\"}\n");

  Response other;
  // An error made from text alone answers as a failure on our side, so here the wrapping is kept
  // in the message.
  FailFor(other, errs::Error("open", "/x", errs::Error("gone")), 500);
  EXPECT_EQ(other.result_int(), 500);
  EXPECT_EQ(other.body(), "{\"error\":\"open /x: gone\"}\n");
}

TEST(StatusOf, EachKindAnswersItsStatus) {
  const std::pair<errs::Kind, int> cases[] = {
      {errs::Kind::notFound, 404}, {errs::Kind::invalid, 400},  {errs::Kind::stale, 409},
      {errs::Kind::refused, 409},  {errs::Kind::conflict, 409}, {errs::Kind::held, 409},
      {errs::Kind::io, 500},       {errs::Kind::internal, 500}, {errs::Kind::cancelled, 503},
      {errs::Kind::deadline, 504},
  };
  for (auto [kind, status] : cases) EXPECT_EQ(StatusOf(kind), status) << static_cast<int>(kind);
}

TEST(FailFor, TheKindChoosesStatusCodeAndWords) {
  struct Case {
    const char* name;
    errs::Error err;
    int status;
    const char* body;
  };
  const errs::Error missing = errs::Error::System(
      "open", "/gone", std::make_error_code(std::errc::no_such_file_or_directory));
  const errs::Error denied =
      errs::Error::System("open", "/shut", std::make_error_code(std::errc::permission_denied));
  // StatusOf has no branch that returns 418, so seeing it proves the fallback was used. The
  // deadline row would be 504 by its kind but still answers 418, and permission denied does not
  // become a refusal of the caller's request.
  const Case cases[] = {
      {"held, with its reason as the code",
       errs::WithReason(errs::Error(errs::Kind::held, "open elsewhere"), "project_held"), 409,
       R"({"code":"project_held","error":"open elsewhere"})"},
      {"a conflict", errs::Error(errs::Kind::conflict, "no project is open"), 409,
       R"({"error":"no project is open"})"},
      {"a missing file keeps the system's whole text", missing, 404,
       R"({"error":"open /gone: No such file or directory"})"},
      {"a system failure answers the fallback", denied, 418,
       R"({"error":"open /shut: Permission denied"})"},
      {"a stop answers the fallback",
       errs::Error("probe", "", errs::Error(errs::Kind::deadline, "too slow")), 418,
       R"({"error":"probe: too slow"})"},
  };
  for (const Case& c : cases) {
    Response res;
    FailFor(res, c.err, 418);
    EXPECT_EQ(res.result_int(), c.status) << c.name;
    EXPECT_EQ(res.body(), std::string(c.body) + "\n") << c.name;
  }
}

TEST(WriteJSON, UsesTheSharedWriterAndNoStore) {
  Response res;
  WriteJSON(res, nlohmann::json{{"b", "<x>"}, {"a", 1.5}});
  EXPECT_EQ(res.result_int(), 200);
  // Keys come out sorted though b was given first, because nlohmann::json keeps its objects in a
  // sorted map. The angle brackets are escaped as in FailAs.
  EXPECT_EQ(res.body(), "{\"a\":1.5,\"b\":\"\\u003cx\\u003e\"}\n");
  EXPECT_EQ(res[http::field::cache_control], "no-store");
  EXPECT_EQ(res[http::field::content_type], "application/json");
}

struct Named {
  std::string name;
  // The list of members the reader fills; "other" in the first body below is not in it and is
  // passed over.
  static constexpr auto fields() { return std::tuple{jsonform::field("name", &Named::name)}; }
};

// An empty type leaves the Content-Type header out altogether, which is how the "no type" row is
// made.
Request withBody(std::string body, std::string_view type = "application/json") {
  Request req;
  if (!type.empty()) req.msg.set(http::field::content_type, type);
  req.msg.body() = std::move(body);
  return req;
}

TEST(ReadJSON, ReadsOneJSONValueSentAsJSONAndReturnsTheParserMessage) {
  Named n;
  ASSERT_TRUE(ReadJSON(withBody(R"({"name":"a","other":1})"), n));
  EXPECT_EQ(n.name, "a");
  struct Case {
    std::string what, body, type;
    bool ok;
    std::string message;  // a part of the refusal's
  };
  const std::string notJSON = "the body must be JSON, sent with Content-Type: application/json";
  // The type is compared without regard to case and without its parameters, and white space after
  // the value is allowed while a second value is not. The last three rows are stopped by the type
  // before parsing: the text body holds valid JSON and is still refused.
  for (const Case& c : std::vector<Case>{
           {"white space after", "{\"name\":\"b\"} \r\n", "application/json", true, ""},
           {"a charset", R"({"name":"b"})", "Application/JSON; charset=utf-8", true, ""},
           {"a +json type", R"({"name":"b"})", "application/merge-patch+json", true, ""},
           {"two values", R"({"name":"a"} {"name":"b"})", "application/json", false,
            "expected end of input"},
           {"trailing garbage", R"({"name":"a"}x)", "application/json", false,
            "expected end of input"},
           {"a text body", R"({"name":"a"})", "text/plain", false, notJSON},
           {"a form body", "name=a", "application/x-www-form-urlencoded", false, notJSON},
           {"no type", R"({"name":"a"})", "", false, notJSON},
       }) {
    auto st = ReadJSON(withBody(c.body, c.type), n);
    EXPECT_EQ(bool(st), c.ok) << c.what;
    if (!st) {
      EXPECT_NE(st.error().message().find(c.message), std::string::npos) << c.what;
    }
  }

  // An empty body passes the type check and fails in the parser, unlike with ReadOptionalJSON,
  // which accepts it.
  auto empty = ReadJSON(withBody(""), n);
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().message().find("unexpected end of input"), std::string::npos)
      << empty.error().message();

  // This parses as JSON; the failure comes from the next step, as a number does not fit a string
  // member.
  auto wrong = ReadJSON(withBody(R"({"name":3})"), n);
  EXPECT_FALSE(wrong);

  // The brackets are never closed, so the text is checked for "deeper": the nesting limit has to
  // stop the parser before the end of input does.
  auto deep = ReadJSON(withBody(std::string(100000, '[')), n);
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().message().find("deeper"), std::string::npos);
}

// A route that answers 400 with the decoder's text, as handlers do.
Handler echo() {
  return [](Response& res, Request& req) {
    nlohmann::json j;
    if (auto st = ReadJSON(req, j); !st) return Fail(res, 400, st.error().message());
    WriteJSON(res, nlohmann::json{{"size", j.size()}});
  };
}

TEST(ReadJSON, OverTheWireA9MiBBodyIs413AndABadBodyGets400) {
  Served srv(echo());
  std::string big = "[";
  while (big.size() < (9u << 20)) big += "1,";
  big += "1]";
  // The body is just over 9 MiB, above kMaxRequestBody. echo itself answers failures with 400
  // only, so the 413 and its plain text come from the server in front of it.
  auto over = Send(srv.Port(), http::verb::post, "/", {}, big);
  EXPECT_EQ(over.result_int(), 413);
  EXPECT_EQ(over.body(), "request body too large\n");

  auto bad = Send(srv.Port(), http::verb::post, "/", {}, "{nope");
  EXPECT_EQ(bad.result_int(), 400);
  EXPECT_NE(bad.body().find("syntax error"), std::string::npos) << bad.body();

  // The first 1048576 characters are "[", then 524287 times "1,", then a "1". Adding "1]" makes
  // the last element 11, so the cut text is still a valid array.
  auto fits = Send(srv.Port(), http::verb::post, "/", {}, big.substr(0, 1 << 20) + "1]");
  EXPECT_EQ(fits.result_int(), 200);
  EXPECT_EQ(Field(fits, "Cache-Control"), "no-store");
}

}  // namespace
}  // namespace tulvo::server
