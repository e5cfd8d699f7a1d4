/*
 * Installs Claude Code either with npm into a given folder or by downloading an install script
 * over https and running it with /bin/sh. Both ways run a child process with the inherited
 * environment under the caller's limit and hand back its output along with its status. The script
 * way depends on its order: the settings are checked, the script is fetched and its digest
 * compared, and only then is it written to a temporary file, run and removed.
 */
#include "internal/server/agent/setup/claude_install.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "internal/agent/look.h"
#include "internal/osproc/run.h"
#include "internal/server/agent/acp/env.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::setup {

namespace {

// An install script is a page of shell; anything far bigger is not one.
constexpr std::size_t kMaxScript = 8 << 20;

// curl's write callback. Returning fewer bytes than it was given makes curl abort the transfer, so
// a script over 8 MiB (8 << 20 = 8388608 bytes) fails instead of being cut short.
size_t keep(char* data, size_t size, size_t n, void* to) {
  auto& body = *static_cast<std::string*>(to);
  if (body.size() + size * n > kMaxScript) return 0;
  body.append(data, size * n);
  return size * n;
}

errs::Result<std::string> fetch(const Within& limit, const std::string& url) {
  static std::once_flag once;
  // curl's global set-up has to come before other use of it; call_once covers threads that fetch
  // at the same time.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* c = curl_easy_init();
  if (!c) return errs::Error("curl: could not start a transfer");
  std::string body;
  // curl reads a timeout of 0 as no timeout at all, so a limit with nothing left becomes 1 ms.
  const long ms = long(std::max<int64_t>(
      1, std::chrono::duration_cast<std::chrono::milliseconds>(limit.left()).count()));
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are followed, so they need the same restriction: a hop to plain http fails.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  // Turns a status of 400 or above into an error of its own; otherwise the error page would come
  // back as the script.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // Keeps curl from using signals for timeouts, which don't suit a program with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  CURLcode got = curl_easy_perform(c);
  curl_easy_cleanup(c);
  if (got != CURLE_OK)
    return errs::Error(fmt::format("fetch {}: {}", url, curl_easy_strerror(got)));
  return body;
}

}  // namespace

// ProgramSetup's constructor adds the bin below this folder to the program lookup, so installs and
// lookup move together when it changes.
std::string ClaudeFolder(const std::string& appFolder) {
  return (std::filesystem::path(appFolder) / "claude-code").string();
}

errs::Status InstallFromNpm(const Within& limit, const std::string& folder,
                            const std::string& registry, std::string& output) {
  // Looked up before the folder is made, so a computer without npm is left as it was.
  const std::string npm = agent::Look("npm");
  if (npm.empty()) return errs::Error("npm is not on this computer");
  // npm checks the package against the digest the same registry names, so
  // only https, or plain http on this machine, keeps the two honest.
  const bool local = registry.starts_with("http://127.0.0.1:") ||
                     registry.starts_with("http://localhost:") || registry.starts_with("http://[::1]:");
  // The local prefixes end in a colon, so a plain http address needs an explicit port to pass. An
  // empty registry passes and leaves the choice to npm.
  if (!registry.empty() && !registry.starts_with("https://") && !local)
    return errs::Error(
        fmt::format("the npm registry {} is neither https nor on this computer", registry));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return errs::Error(fmt::format("{}: {}", folder, ec.message()));
  // A global install under our own prefix puts the program in its bin.
  osproc::Command cmd{.program = npm,
                      .args = {"install", "--global", "--prefix", folder, "--no-audit", "--no-fund",
                               "--no-update-notifier"},
                      .env = acp::InheritedEnv()};
  if (!registry.empty()) {
    cmd.args.push_back("--registry");
    cmd.args.push_back(registry);
  }
  cmd.args.emplace_back(kClaudePackage);
  osproc::KillTree(cmd);
  osproc::Ran ran = osproc::Run(limit.token(), limit.left(), cmd, osproc::Collect::combined);
  // Handed over on failure too, since the caller logs it.
  output = std::move(ran.output);
  return ran.status;
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  std::string hex;
  // SHA-256 gives 32 bytes and so 64 characters. The width of two keeps leading zeros: a byte of
  // 10 becomes 0a, not a.
  for (unsigned int i = 0; i < n; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

errs::Status RunInstallScript(const Within& limit, const std::string& url, const std::string& sum,
                              std::string& output) {
  // The settings are checked before the fetch, so a missing one fails without touching the
  // network.
  if (url.empty())
    return errs::Error("no address is set for the install script (-claude-install-url)");
  if (sum.empty())
    return errs::Error("no digest is set for the install script (-claude-install-sha256)");
  if (!url.starts_with("https://"))
    return errs::Error(fmt::format("the install script's address {} is not https", url));
  auto script = fetch(limit, url);
  if (!script) return script.error();
  // Sha256Hex writes lower case, so sum is lowered to match. This has to stay ahead of the write
  // and the run below, as nothing later looks at the content.
  if (Sha256Hex(*script) != textfmt::Lower(sum))
    return errs::Error(fmt::format("the install script from {} is not the one expected", url));

  std::string file = (std::filesystem::temp_directory_path() / "tulvo-claude-XXXXXX").string();
  // mkstemp replaces the X's in file itself, so from here on file holds the real name.
  int fd = ::mkstemp(file.data());
  if (fd < 0) return errs::Error("no temporary file for the install script");
  // A short write counts as a failure, because the shell would run the first part of a cut-off
  // script.
  const bool wrote = ::write(fd, script->data(), script->size()) == ssize_t(script->size());
  ::close(fd);
  if (!wrote) {
    std::filesystem::remove(file);
    return errs::Error("the install script could not be written");
  }
  // The shell reads the file as its argument, so the file needs no execute permission.
  osproc::Command cmd{.program = "/bin/sh", .args = {file}, .env = acp::InheritedEnv()};
  osproc::KillTree(cmd);
  osproc::Ran ran = osproc::Run(limit.token(), limit.left(), cmd, osproc::Collect::combined);
  std::error_code ec;
  // The error code form doesn't throw, so a failed clean-up can't hide how the script ended.
  std::filesystem::remove(file, ec);
  output = std::move(ran.output);
  return ran.status;
}

}  // namespace tulvo::setup
