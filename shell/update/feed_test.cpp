/*
 * Runs the update check and the download against a local HTTPS server and compares the results,
 * the failure texts and the server's request log. The fixture holds the server and a signing key.
 * A test writes files and routes, then calls the code with settings that trust the server's CA.
 * Each test gets a fresh fixture, but within one test the request log keeps growing, so later
 * checks see earlier requests too.
 */
#include "shell/update/feed.h"

#include <gtest/gtest.h>

#include "shell/update/feed_stand_in_test.h"
#include "shell/update/signing_test.h"

namespace tulvo::shell {
namespace {

using nlohmann::json;

struct FeedTest : ::testing::Test {
  FeedStandIn feed;
  SigningKey key;
  // 300003 bytes with an ending of their own, so a package cut short or put together in the wrong
  // order would differ.
  const std::string package = std::string(300000, 'p') + "end";
  // The values follow the order of Feed's fields. Downloads pass no endpoints, because
  // download_update takes its address from the release.
  Feed settings(std::vector<std::string> endpoints) {
    return {std::move(endpoints), key.Pubkey(), "t0k3n", feed.CA()};
  }
  // The signature is made over package, whatever the server later sends for url. signed_ is the
  // text signed along with it.
  json manifest(const std::string& version, const std::string& url, const std::string& signed_) {
    return {{"version", version}, {"notes", "fixes"},
            {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", key.Sign(package, signed_)}}}}}};
  }
};

TEST_F(FeedTest, ChecksGoThroughTheAddressesInOrder) {
  // Nothing is expected to listen on port 1, so the connection fails and the check has to move on
  // to the next address.
  const std::string dead = "https://127.0.0.1:1/x.json";
  feed.File("m131.json", manifest("v0.1.131", feed.URL("/p"), "version:0.1.131").dump());
  // A pre-release comes before its release, so 0.1.130-beta.1 is not newer than the running
  // 0.1.130.
  feed.File("beta.json", manifest("0.1.130-beta.1", feed.URL("/p"), "").dump());
  // In the first case the 204 wins although the second address offers 0.1.131. In the case with a
  // manifest lacking its version, the 500 that follows does not replace the earlier failure's
  // text.
  struct Case {
    json routes;
    std::vector<std::string> endpoints;
    std::string answer;  // the version offered, "none", or the failure
  } cases[] = {
      {{{"/a/linux-x86_64.json", {{"status", 204}}}, {"/b", {{"file", "m131.json"}}}},
       {feed.URL("/a/{{target}}-{{arch}}.json"), feed.URL("/b")}, "none"},
      {{{"*", {{"status", 500}}}}, {feed.URL("/a"), feed.URL("/b")},
       "Could not fetch a valid release JSON from the remote"},
      {{{"/b", {{"file", "m131.json"}}}}, {dead, feed.URL("/b")}, "0.1.131"},
      {{{"/b", {{"file", "beta.json"}}}}, {feed.URL("/b")}, "none"},
      {{{"/a", {{"body", "not json"}}}, {"/b", {{"file", "m131.json"}}}},
       {feed.URL("/a"), feed.URL("/b")}, "error decoding response body: not JSON"},
      {{{"/a", {{"body", R"({"url":"https://x.test/p"})"}}}, {"/b", {{"status", 500}}}},
       {feed.URL("/a"), feed.URL("/b")}, "missing field `version`"},
      // A redirect to plain http is not followed.
      {{{"/a", {{"status", 302}, {"location", "http://127.0.0.1:1/b"}}}},
       {feed.URL("/a")}, "refused the redirect to http://127.0.0.1:1/b: it is not https"},
      {{{"/a", {{"status", 301}, {"location", "/b"}}}, {"/b", {{"file", "m131.json"}}}},
       {feed.URL("/a")}, "0.1.131"},
  };
  for (const auto& c : cases) {
    feed.Routes(c.routes);
    auto r = check_update(settings(c.endpoints), "0.1.130");
    // Folds the three outcomes into one text: the failure, the version, or "none".
    std::string got = !r ? r.error().message() : *r ? (*r)->version : "none";
    // Compared by its beginning, so a failure's text may go on with details.
    EXPECT_TRUE(got.starts_with(c.answer)) << c.routes.dump() << "\n got " << got;
  }
  // Refused for its scheme before any request is made.
  auto plain = check_update(settings({"http://127.0.0.1:1/x"}), "0.1.130");
  EXPECT_EQ(plain.error().message(),
            "The configured updater endpoint must use a secure protocol like `https`.");
  EXPECT_EQ(check_update(settings({}), "0.1.130").error().message(),
            "Updater does not have any endpoints set.");
}

TEST_F(FeedTest, DownloadsCarryTheTokenAndCheckTheSignature) {
  feed.File("p", package);
  feed.File("m.json", manifest("0.1.131", feed.URL("/p"), "file:p\tversion:0.1.131").dump());
  // Three pieces of 100001 bytes with a pause between them, so that the body does not arrive all
  // at once.
  feed.Routes({{"/m.json", {{"file", "m.json"}}}, {"/p", {{"file", "p"}, {"pieces", 3}, {"pause", 0.05}}}});
  auto r = check_update(settings({feed.URL("/m.json")}), "0.1.130");
  ASSERT_TRUE(r && *r) << (r ? "none" : r.error().message());
  uint64_t seen = 0;
  std::optional<uint64_t> total;
  auto bytes = download_update(settings({}), **r, [&](uint64_t piece, std::optional<uint64_t> t) {
    seen += piece;
    total = t;
  });
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(*bytes, package);
  // The piece lengths must add up to the whole package, with none told twice or left out.
  EXPECT_EQ(seen, package.size());
  EXPECT_EQ(total, package.size());
  // Exactly one request each, both with the token, since the package lies on the host that served
  // the manifest.
  EXPECT_EQ(feed.Requests(), "GET /m.json\tBearer t0k3n\tapplication/json\n"
                             "GET /p\tBearer t0k3n\tapplication/octet-stream\n");

  // Without a length there is no total; a 404 and a changed byte fail.
  feed.Routes({{"/p", {{"file", "p"}, {"length", false}}}});
  // Set to a value first, so that the missing total below can only come from the callback.
  total = 1;
  EXPECT_TRUE(download_update(settings({}), **r, [&](uint64_t, std::optional<uint64_t> t) { total = t; }));
  EXPECT_FALSE(total);
  feed.Routes({{"/p", {{"status", 404}}}});
  EXPECT_EQ(download_update(settings({}), **r, {}).error().message(),
            "`Download request failed with status: 404 Not Found`");
  // One byte differs and the length does not, so nothing but the signature can tell.
  std::string changed = package;
  changed[10] = 'q';
  feed.File("p", changed);
  feed.Routes({{"/p", {{"file", "p"}}}});
  EXPECT_EQ(download_update(settings({}), **r, {}).error().message(), "The signature verification failed");
}

TEST_F(FeedTest, TheTokenGoesOnlyToTheUpdateHost) {
  feed.File("p", package);
  // Built by hand, without a check before it, so feedHost has to be filled in here. The redirect
  // below takes the port from the server's address by skipping its first 18 characters.
  Release r{.current = "0.1.130", .version = "0.1.131", .url = feed.URL("/moved"),
            .signature = key.Sign(package, "version:0.1.131"), .feedHost = "127.0.0.1"};
  // The package moved to another host name of the same server.
  feed.Routes({{"/moved", {{"status", 302}, {"location", "https://localhost:" + feed.URL().substr(18) + "/p"}}},
               {"/p", {{"file", "p"}}}});
  auto bytes = download_update(settings({}), r, {});
  ASSERT_TRUE(bytes) << bytes.error().message();
  // The second line has nothing between its two tabs: the request to localhost carried no
  // Authorization.
  EXPECT_EQ(feed.Requests(), "GET /moved\tBearer t0k3n\tapplication/octet-stream\n"
                             "GET /p\t\tapplication/octet-stream\n");
  // A build without a token sends no credential at all.
  Feed bare = settings({});
  bare.token.clear();
  feed.Routes({{"/moved", {{"file", "p"}}}});
  ASSERT_TRUE(download_update(bare, r, {}));
  // The line break at the front ties the match to a whole line, and the earlier request for /moved
  // carried the token, so only the new one can match.
  EXPECT_NE(feed.Requests().find("\nGET /moved\t\tapplication/octet-stream\n"), std::string::npos)
      << feed.Requests();
  // The address in a release is held to https as well, and refused before anything is sent.
  r.url = "http://127.0.0.1:1/p";
  EXPECT_FALSE(download_update(settings({}), r, {}));
}

}  // namespace
}  // namespace tulvo::shell
