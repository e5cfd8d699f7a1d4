/*
 * Builds the loopback address of a page from a port, a word and a token.
 */
#include "shell/app/page_url.h"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace tulvo::shell {

std::string page_url(uint16_t port, std::string_view word, std::string_view token) {
  std::string url = "http://127.0.0.1:" + std::to_string(port);
  if (word == "home")
    url += "/?home";
  else if (!word.empty())
    url += "/p/" + boost::urls::encode(word, boost::urls::unreserved_chars) + "/";
  else
    url += "/";
  if (!token.empty()) {
    url += url.find('?') == std::string::npos ? "?" : "&";
    url += "token=";
    url += boost::urls::encode(token, boost::urls::unreserved_chars);
  }
  return url;
}

}  // namespace tulvo::shell
