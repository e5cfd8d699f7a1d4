/*
 * Checks the proxy translation from listing text to finished variables. Most cases go through
 * parse_proxy_settings and proxy_variables together, with a helper that lays out the text. The
 * comparison covers names, values and order.
 */
#include "shell/service/proxy.h"

#include <gtest/gtest.h>

namespace tulvo::shell {
namespace {

// An empty argument leaves its line out, which is how a missing setting is tested.
std::string listing(const std::string& enable, const std::string& server,
                    const std::string& bypass = "") {
  // The blank line and the heading have fewer than three words, so the parser must pass over them.
  std::string text = "\r\nHKEY_CURRENT_USER\\Software\\Internet Settings\r\n";
  // The "\r\n" endings make the parser strip the "\r" from each line.
  if (!enable.empty()) text += "    ProxyEnable    REG_DWORD    " + enable + "\r\n";
  if (!server.empty()) text += "    ProxyServer    REG_SZ    " + server + "\r\n";
  if (!bypass.empty()) text += "    ProxyOverride    REG_SZ    " + bypass + "\r\n";
  return text;
}

TEST(ProxyVariables, TranslateTheSettings) {
  // Each NO_PROXY begins with these loopback names, whatever the bypass setting adds.
  const std::string local = "localhost,127.0.0.1,::1";
  struct Case {
    std::string listing;
    EnvPairs want;
  };
  // The cases run from one address for both schemes, through addresses per scheme and the socks
  // fallback, to bypass lists and the enable value. "0xffffffff" is the largest value that still
  // counts as on; "0x100000000" overflows and gives no variables. In the last case the lowercase
  // names match nothing, so the proxy stays off.
  for (const auto& c : std::vector<Case>{
           {listing("0x1", "10.0.0.5:8080"),
            {{"HTTP_PROXY", "http://10.0.0.5:8080"},
             {"HTTPS_PROXY", "http://10.0.0.5:8080"},
             {"NO_PROXY", local}}},
           {listing("0x1", "http=10.0.0.1:81;https=10.0.0.2:82;ftp=10.0.0.3:83"),
            {{"HTTP_PROXY", "http://10.0.0.1:81"},
             {"HTTPS_PROXY", "http://10.0.0.2:82"},
             {"NO_PROXY", local}}},
           {listing("0x1", "socks=10.0.0.4:1080"),
            {{"HTTP_PROXY", "socks5://10.0.0.4:1080"},
             {"HTTPS_PROXY", "socks5://10.0.0.4:1080"},
             {"NO_PROXY", local}}},
           {listing("0x1", "http=10.0.0.1:81;socks=10.0.0.4:1080"),
            {{"HTTP_PROXY", "http://10.0.0.1:81"},
             {"HTTPS_PROXY", "socks5://10.0.0.4:1080"},
             {"NO_PROXY", local}}},
           // An empty part after ";" names no proxy.
           {listing("0x1", "10.0.0.5:8080;"),
            {{"HTTP_PROXY", "http://10.0.0.5:8080"},
             {"HTTPS_PROXY", "http://10.0.0.5:8080"},
             {"NO_PROXY", local}}},
           {listing("0x1", "10.0.0.5:8080", "*.lan;<local>;10.*;*"),
            {{"HTTP_PROXY", "http://10.0.0.5:8080"},
             {"HTTPS_PROXY", "http://10.0.0.5:8080"},
             {"NO_PROXY", local + ",.lan,10.*,*"}}},
           {listing("0x1", "10.0.0.5:8080", "10.1.1.1; 10.1.1.2"),
            {{"HTTP_PROXY", "http://10.0.0.5:8080"},
             {"HTTPS_PROXY", "http://10.0.0.5:8080"},
             {"NO_PROXY", local + ",10.1.1.1"}}},
           {listing("0x0x1", "10.0.0.5:8080"),
            {{"HTTP_PROXY", "http://10.0.0.5:8080"},
             {"HTTPS_PROXY", "http://10.0.0.5:8080"},
             {"NO_PROXY", local}}},
           {listing("0xffffffff", "p:1"),
            {{"HTTP_PROXY", "http://p:1"}, {"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", local}}},
           {listing("0x100000000", "p:1"), {}},
           {listing("0x0", "10.0.0.5:8080"), {}},
           {listing("", "10.0.0.5:8080"), {}},
           {"    proxyenable    REG_DWORD    0x1\n    proxyserver    REG_SZ    p:1\n", {}},
       })
    EXPECT_EQ(proxy_variables(parse_proxy_settings(c.listing)), c.want) << c.listing;
}

TEST(ProxyVariables, TrimTheKeysOfAServerPart) {
  // The settings are built directly because the parser would cut this server value at its first
  // blank and keep just "https".
  auto vars = proxy_variables({true, "https = 10.0.0.2:82", ""});
  // HTTPS_PROXY and NO_PROXY: with neither a plain nor a socks address, there is nothing for
  // HTTP_PROXY to fall back on.
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0].first, "HTTPS_PROXY");
  EXPECT_EQ(vars[0].second, "http://10.0.0.2:82");
  EXPECT_FALSE(read_system_proxy()) << "the backend inherits the environment here";
}

}  // namespace
}  // namespace tulvo::shell
