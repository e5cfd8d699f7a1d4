/*
 * Pins the permission catalog, the command authority, the label matching and the generated context
 * to fixed counts and strings, so a change to the command list or the version must be carried over
 * here. The contexts are built with an empty PageAssets, since no test reads a page.
 */
#include "shell/config/authority.h"

#include <gtest/gtest.h>

#include "shell/config/context.h"

namespace tulvo::shell {
namespace {

TEST(AppAcl, AllowsAndDeniesEachOwnCommandOnce) {
  auto acl = AppAcl();
  EXPECT_EQ(acl.name, "__app-acl__");
  // Twenty own commands, each with an allowing and a denying permission.
  ASSERT_EQ(acl.permissions.size(), 40u);
  // The "allow-" identifiers sort before the "deny-" ones, so the ends of the list are the first
  // command's allow and the last command's deny.
  EXPECT_EQ(acl.permissions.front().identifier, "allow-app-badge");
  EXPECT_EQ(acl.permissions.back().identifier, "deny-window-shows");
  for (const auto& p : acl.permissions)
    EXPECT_EQ(p.allow.size() + p.deny.size(), 1u) << p.identifier;
  auto quit = std::find_if(acl.permissions.begin(), acl.permissions.end(), [](const Permission& p) {
    return p.identifier == "deny-app-quit-answer";
  });
  ASSERT_NE(quit, acl.permissions.end());
  // The command must keep its underscores although its identifier was rewritten with hyphens.
  EXPECT_EQ(quit->deny, std::vector<std::string>{"app_quit_answer"});
  EXPECT_EQ(generate_context(PageAssets{}).catalogNames.size(), 14u);
}

TEST(CommandAuthority, GrantsTheTwentyFourKeysToTheShellsWindowsOnItsOwnAndTheBackendsPages) {
  CommandAuthority authority;
  // The twenty own commands and four framework keys.
  EXPECT_EQ(authority.Allowed().size(), 24u);
  const uint16_t port = 47620;
  struct Case {
    std::string command, window;
    Origin origin;
    bool admitted;
  };
  // Most refused rows change one part of an admitted call: the port, the host's spelling, the
  // scheme, the user info, the window label or the command. Path and query vary among the admitted
  // rows because they don't count. A URL without a port is refused too, as http's default is not
  // filled in.
  for (const auto& c : std::vector<Case>{
           {"set_theme", "w-3", {true, "tulvo://tulvo.localhost/"}, true},
           {"set_theme", "w-3", {false, "http://127.0.0.1:47620/p/p1/"}, true},
           {"set_theme", "w-3", {false, "http://127.0.0.1:47620/?home&token=x"}, true},
           {"set_theme", "w-", {false, "http://127.0.0.1:47620/"}, true},
           {"set_theme", "w-3", {false, "http://127.0.0.1:47621/"}, false},  // another local server
           {"set_theme", "w-3", {false, "http://127.0.0.1/"}, false},
           {"set_theme", "w-3", {false, "http://localhost:47620/"}, false},
           {"set_theme", "w-3", {false, "http://127.0.0.2:47620/"}, false},
           {"set_theme", "w-3", {false, "https://127.0.0.1:47620/"}, false},
           {"set_theme", "w-3", {false, "http://me@127.0.0.1:47620/"}, false},
           {"set_theme", "w-3", {false, "https://example.com/"}, false},
           {"set_theme", "W-3", {true, "tulvo://tulvo.localhost/"}, false},
           {"set_theme", "xw-3", {true, "tulvo://tulvo.localhost/"}, false},
           {"set_theme", "main", {true, "tulvo://tulvo.localhost/"}, false},
           {"plugin:window|internal_toggle_maximize", "w-1", {true, ""}, true},
           {"plugin:window|start_dragging", "w-1", {false, "http://127.0.0.1:47620/"}, true},
           {"plugin:dialog|message", "w-1", {true, ""}, false},
           {"plugin:window|close", "w-1", {true, ""}, false},
           {"plugin:updater|check", "w-1", {true, ""}, false},
           {"set_thme", "w-1", {true, ""}, false},
       }) {
    auto grants = authority.Admit(c.command, c.window, c.origin, port);
    EXPECT_EQ(!grants.empty(), c.admitted)
        << c.command << " from " << c.window << " on " << c.origin.url;
    // A second grant here would mean that the local and the remote context overlap.
    if (!grants.empty()) {
      EXPECT_EQ(grants.size(), 1u);
    }
  }
  // The page's address is the one admitted above; only the backend port of 0 turns it away.
  EXPECT_TRUE(authority.Admit("set_theme", "w-1", {false, "http://127.0.0.1:47620/"}, 0).empty())
      << "no backend port, no remote page";
  EXPECT_EQ(CommandAuthority::Refusal("set_theme"), "Command set_theme not allowed by ACL");
}

TEST(GlobMatch, MatchesTheWholeLabel) {
  EXPECT_TRUE(GlobMatch("w-*", "w-12"));
  // The star may stand for nothing, so a bare prefix is a full match.
  EXPECT_TRUE(GlobMatch("w-*", "w-"));
  EXPECT_FALSE(GlobMatch("w-*", "aw-1"));
  EXPECT_TRUE(GlobMatch("a*b*c", "axxbyyc"));
  // Both stars find a place, but the closing c has nothing left to match.
  EXPECT_FALSE(GlobMatch("a*b*c", "axxbyy"));
}

TEST(ShellContext, CarriesItsIdentityAndTheUpdaterSettings) {
  auto context = generate_context(PageAssets{});
  EXPECT_EQ(context.config.productName, "tulvolabs");
  EXPECT_EQ(context.config.identifier, "io.tulvolabs.editor");
  EXPECT_EQ(context.package.version.Text(), "0.1.130");
  // As text "0.1.130" would sort before "0.1.99"; the numbers must be compared as numbers.
  EXPECT_GT(context.package.version, *ParseSemVer("0.1.99"));
  EXPECT_LT(context.package.version, *ParseSemVer("0.2.0"));
  // A pre-release comes before its release in semantic versioning.
  EXPECT_LT(*ParseSemVer("0.2.0-rc.1"), *ParseSemVer("0.2.0"));
  // A semantic version needs three numbers, and none may have a leading zero.
  EXPECT_FALSE(ParseSemVer("0.1"));
  EXPECT_FALSE(ParseSemVer("01.1.1"));
  EXPECT_EQ(context.package.description.size(), 34u);
  const auto& updater = context.config.components.at("updater");
  // Endpoints, pubkey and windows; the count holds even with no endpoint set, as the empty array
  // stays.
  EXPECT_EQ(updater.size(), 3u);
  EXPECT_EQ(updater["windows"], (nlohmann::json{{"installMode", "passive"}}));
  EXPECT_EQ(context.config.sidecars.size(), 4u);
}

TEST(ShellContext, IsBuiltOnAThreadOfItsOwnAndAFailureEndsWith101) {
  auto context = BuildContextOnThread([] { return generate_context(PageAssets{}); });
  EXPECT_EQ(context.config.version, "0.1.130");
  // EXPECT_EXIT runs the statement in a child process, so the exit ends that child and not the
  // test run, and the text is matched against its stderr.
  EXPECT_EXIT(BuildContextOnThread([]() -> ShellContext { throw std::runtime_error("broken"); }),
              testing::ExitedWithCode(101), "the generated context failed during its creation");
}

}  // namespace
}  // namespace tulvo::shell
