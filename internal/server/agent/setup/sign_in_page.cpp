/*
 * Pulls the https addresses out of one line with a regular expression.
 */
#include "internal/server/agent/setup/sign_in_page.h"

#include <re2/re2.h>

namespace tulvo::setup {

std::vector<std::string> SignInPages(std::string_view line) {
  static const RE2 urlRe(R"((https://[^\s"'<>]+))");
  std::vector<std::string> out;
  re2::StringPiece rest(line.data(), line.size());
  std::string url;
  while (RE2::FindAndConsume(&rest, urlRe, &url)) out.push_back(url);
  return out;
}

}  // namespace tulvo::setup
