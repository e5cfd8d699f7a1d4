/*
 * Starts xdg-open on a web address after two checks, each with its own error; the address comes
 * first, so a refused one never gets as far as the PATH.
 */
#include "internal/account/browser.h"

#include "internal/osproc/look_path.h"
#include "internal/osproc/open.h"

namespace tulvo::account {

errs::Status OpenBrowser(const std::string& url) {
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    return errs::Error(errs::Kind::invalid, "only a web address opens in the browser");
  if (osproc::LookPath("xdg-open").empty())
    return errs::Error(errs::Kind::notFound, "no browser can be opened: xdg-open is not installed");
  osproc::Command cmd = osproc::OpenCmd(url);
  if (errs::Status started = osproc::Start(cmd); !started)
    return errs::Error("open the browser with", "xdg-open", started.error());
  return {};
}

}  // namespace tulvo::account
