/*
 * Pins the wording and the cause of each kind of failure in the table, the retry answers per
 * cause, and the choice of a proxy from lists and environment. Failures are made with the same
 * factory functions the fetch uses and passed through faultOf with a fixed host, folder and
 * shortfall. The proxy tests need neither network nor real environment variables, because the
 * lookup is passed in as a function.
 */
#include "internal/runtime/faults.h"

#include <cerrno>
#include <map>

#include <gtest/gtest.h>

#include "internal/runtime/lock.h"

namespace tulvo::runtime {
namespace {

TEST(Faults, EachFailureGetsItsCauseAndSentence) {
  const int64_t ffmpeg = 54974696;
  // With 100 MiB free, 137436740 - 104857600 = 32579140 bytes are lacking. That is a little over
  // 31 MiB, so the sentence asks for 32 MB.
  const int64_t need = ffmpeg * 5 / 2 - (int64_t(100) << 20);
  struct Case {
    Failure failure;
    std::string cause, words, where;
  } cases[] = {
      {Failure::Status("ffmpeg.tar.xz", 404), "refused",
       "dl.example refused the download. Get the latest tulvolabs from https://tulvolabs.com.",
       "dl.example"},
      {Failure::Status("f", 407), "blocked",
       "Something on this computer or network is blocking the download. Check the firewall, "
       "antivirus, VPN or proxy.",
       ""},
      {Failure::Status("f", 429), "server",
       "dl.example isn\u2019t answering right now. The download tries again by itself.", "dl.example"},
      {Failure::Status("f", 503), "server",
       "dl.example isn\u2019t answering right now. The download tries again by itself.", "dl.example"},
      {Failure::Status("f", 206), "server",
       "dl.example isn\u2019t answering right now. The download tries again by itself.", "dl.example"},
      {Failure::Network("Couldn't connect to server"), "offline",
       "Couldn\u2019t reach dl.example. Check the internet connection: setting up needs it once.",
       "dl.example"},
      {Failure::Network("SSL peer certificate was not OK", true), "blocked",
       "Something on this computer or network is blocking the download. Check the firewall, "
       "antivirus, VPN or proxy.",
       ""},
      {Failure::Space(need), "disk", "Free 32 MB on this disk to finish setting up.", ""},
      {Failure::Folder("/rt", "write: No space left on device", ENOSPC), "disk",
       "Free 1 MB on this disk to finish setting up.", ""},
      {Failure::Folder("/rt", "write: Disk quota exceeded", EDQUOT), "disk",
       "Free 1 MB on this disk to finish setting up.", ""},
      {Failure::Folder("/rt", "open: Read-only file system", EROFS), "denied",
       "tulvolabs isn\u2019t allowed to write to /rt. Check that folder\u2019s permissions.", "/rt"},
      {Failure::Folder("/rt", "open: Permission denied", EACCES), "denied",
       "tulvolabs isn\u2019t allowed to write to /rt. Check that folder\u2019s permissions.", "/rt"},
      // An unpacking error of the archive itself is not the folder's fault.
      {Failure::Folder("/rt", "../x would land outside its folder", 0), "other",
       "Couldn\u2019t finish the download. Try again.", ""},
      {Failure::Damaged(), "damaged", "The download was damaged. Try again.", ""},
  };
  for (const auto& c : cases) {
    // The 1000 bytes given by shortBy show up only in the ENOSPC and EDQUOT rows, rounded up to 1
    // MB. The Space row carries its own need.
    Fault f = faultOf(c.failure, "dl.example", "/rt", [] { return int64_t(1000); });
    EXPECT_EQ(f.cause, c.cause) << c.failure.text;
    EXPECT_EQ(f.words, c.words) << c.failure.text;
    EXPECT_EQ(f.where, c.where) << c.failure.text;
    EXPECT_EQ(f.detail, c.failure.text);
  }
  EXPECT_EQ(Failure::Status("ffmpeg.tar.xz", 404).text, "ffmpeg.tar.xz: 404 Not Found");
  // An empty function would throw if called, so this also shows that Space takes the need from the
  // failure and leaves shortBy alone.
  EXPECT_EQ(faultOf(Failure::Space(need), "", "", {}).need, need);
}

TEST(Faults, RetriesFollowTheCause) {
  // Each row is a cause, whether a retry within the fetch helps, and whether the cause clears by
  // itself. "disk" and "damaged" are mirror images, so neither answer can be derived from the
  // other.
  for (auto [cause, helps, back] : std::vector<std::tuple<std::string, bool, bool>>{
           {"disk", false, true},   {"damaged", true, false}, {"blocked", false, false},
           {"refused", false, false}, {"server", true, true},  {"offline", true, true},
           {"denied", true, false}, {"other", true, false}}) {
    EXPECT_EQ(waitingHelps(cause), helps) << cause;
    EXPECT_EQ(comesBack(cause), back) << cause;
  }
}

TEST(Faults, HostsMegabytesAndVersions) {
  EXPECT_EQ(hostOf("http://127.0.0.1:8123/r/ffmpeg.tar.xz"), "127.0.0.1");
  // The user part, the brackets and the port all go, while the colons inside the IPv6 address
  // stay.
  EXPECT_EQ(hostOf("https://user@[::1]:443/x"), "::1");
  EXPECT_EQ(hostOf("not an address"), "not an address");
  EXPECT_EQ(megabytes(0), 0);
  EXPECT_EQ(megabytes(1), 1);
  EXPECT_EQ(megabytes(1048576), 1);
  EXPECT_EQ(megabytes(1048577), 2);
  // The expected order compares numbers field by field, with "-" and "." both as separators. A
  // missing field equals 0, so "0.16.0" ties with "0.16", but "22-1" is above "22". Fields compare
  // as numbers, which puts "10" above "9".
  EXPECT_EQ(compareVersions("22-1", "22"), 1);
  EXPECT_EQ(compareVersions("0.16.0", "0.16"), 0);
  EXPECT_EQ(compareVersions("9.0-1", "9.0.1"), 0);
  EXPECT_EQ(compareVersions("3.12.5-1", "3.12.5-2"), -1);
  EXPECT_EQ(compareVersions("10", "9"), 1);
}

// An empty want means a direct connection. The rows cover the bypass list with and without a space
// after the separator, a suffix that must not match the bare domain, entries per scheme, and an
// empty first server, which ends the search.
TEST(Proxy, TheListsPickAProxyOrDirect) {
  struct Case {
    std::string target, servers, bypass, want;
  } cases[] = {
      {"https://intranet/x", "10.0.0.3:8080", "*.corp;<local>", ""},
      {"https://a.corp/x", "10.0.0.3:8080", "*.corp; <local>", ""},
      {"https://corp/x", "10.0.0.3:8080", "*.corp", "http://10.0.0.3:8080"},
      {"https://dl.example/x", "http=10.0.0.1:80;https=10.0.0.2:443", "", "http://10.0.0.2:443"},
      {"http://dl.example/x", "http=10.0.0.1:80;https=10.0.0.2:443", "", "http://10.0.0.1:80"},
      {"http://dl.example/x", "10.0.0.3:8080", "", "http://10.0.0.3:8080"},
      {"http://dl.example/x", "https=10.0.0.2:443", "", ""},
      {"http://dl.example/x", ";10.0.0.3:8080", "", ""},
      {"http://DL.example/x", "x", "dl.example", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(proxyFor(c.target, c.servers, c.bypass), c.want) << c.target << " " << c.servers;
}

TEST(Proxy, TheEnvironmentComesFirstAndNeverForLoopback) {
  std::map<std::string, std::string> env;
  // The map is captured by reference, so each change below is seen by the next call. A missing
  // name gives an empty string, which proxy reads as unset.
  Getenv get = [&](const char* name) { return env.count(name) ? env[name] : std::string(); };
  EXPECT_EQ(*proxy("https://dl.example/x", get), "none");
  env["https_proxy"] = "proxy.corp:3128";
  env["HTTP_PROXY"] = "http://plain:80";
  EXPECT_EQ(*proxy("https://dl.example/x", get), "http://proxy.corp:3128");
  EXPECT_EQ(*proxy("http://dl.example/x", get), "http://plain:80");
  EXPECT_EQ(*proxy("http://127.0.0.1:9/x", get), "none");
  // A bare domain exempts the hosts below it, so dl.example goes direct although a proxy is named.
  env["NO_PROXY"] = "example";
  EXPECT_EQ(*proxy("https://dl.example/x", get), "none");
  // The exemption has to go first: an exempt host returns "none" before the proxy address is
  // looked at, and the malformed one below would pass unnoticed.
  env.erase("NO_PROXY");
  // A scheme without a host does not parse, so the setting is reported as an error rather than
  // ignored.
  env["https_proxy"] = "http://";
  EXPECT_FALSE(proxy("https://dl.example/x", get));
}

}  // namespace
}  // namespace tulvo::runtime
