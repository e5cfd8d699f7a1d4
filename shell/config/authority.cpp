/*
 * Decides which IPC commands a page in a given window may call. One list of own commands feeds
 * both the permission catalog and the authority's table, so a name added there reaches both. The
 * table is filled in the constructor and only read afterwards: Admit finds the command by exact
 * name, then keeps the grants whose context fits the calling page and whose pattern fits the
 * window label.
 */
#include "shell/config/authority.h"

#include <algorithm>

#include <boost/url/parse.hpp>

namespace tulvo::shell {

const std::vector<std::string>& OwnCommands() {
  static const std::vector<std::string> commands = {
      "app_badge",       "app_notify",      "app_quit_answer", "help_open",    "open_logs",
      "service_restart", "service_state",   "set_language",    "set_theme",    "system_languages",
      "viewer_attach",   "viewer_backdrop", "viewer_close",    "viewer_frame", "viewer_info",
      "viewer_open",     "viewer_place",    "window_focus",    "window_open",  "window_shows"};
  return commands;
}

PermissionCatalog AppAcl() {
  PermissionCatalog catalog{"__app-acl__", {}};
  for (const char* kind : {"allow-", "deny-"})
    for (const auto& command : OwnCommands()) {
      std::string id = kind + command;
      // Only the identifier takes hyphens: "deny-" and "app_quit_answer" give
      // "deny-app-quit-answer", while the permission lists the command with its underscores.
      std::replace(id.begin(), id.end(), '_', '-');
      Permission p{id, {}, {}};
      (kind[0] == 'a' ? p.allow : p.deny).push_back(command);
      catalog.permissions.push_back(std::move(p));
    }
  std::sort(catalog.permissions.begin(), catalog.permissions.end(),
            [](const Permission& a, const Permission& b) { return a.identifier < b.identifier; });
  return catalog;
}

std::vector<std::string> CatalogNames() {
  return {"__app-acl__", "core",      "core:app",       "core:event", "core:image",
          "core:menu",   "core:path", "core:resources", "core:tray",  "core:webview",
          "core:window", "dialog",    "notification",   "updater"};
}

CommandAuthority::CommandAuthority() {
  std::vector<std::string> keys = OwnCommands();
  for (const char* framework :
       {"plugin:dialog|open", "plugin:dialog|save", "plugin:window|internal_toggle_maximize",
        "plugin:window|start_dragging"})
    keys.emplace_back(framework);
  // The two grants differ only in context, and a page is either local or remote, so a call meets
  // at most one of them.
  for (const auto& key : keys) allowed_[key] = {Grant{true, "w-*"}, Grant{false, "w-*"}};
}

namespace {

// An http page of 127.0.0.1 at the port, nothing but scheme, host and port
// weighed.
bool backendPage(std::string_view url, uint16_t port) {
  // Boost's port_number() gives 0 for an empty or too large port, which must not equal an unset
  // backend port.
  if (port == 0) return false;
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || parsed->has_userinfo() || parsed->scheme() != "http") return false;
  // Compared as text with no name lookup, so "localhost" fails here.
  if (parsed->encoded_host() != "127.0.0.1") return false;
  return parsed->has_port() && parsed->port_number() == port;
}

}  // namespace

std::vector<Grant> CommandAuthority::Admit(std::string_view command, std::string_view window,
                                           const Origin& origin, uint16_t backendPort) const {
  std::vector<Grant> admitted;
  auto it = allowed_.find(command);
  if (it == allowed_.end()) return admitted;
  for (const auto& g : it->second) {
    bool context = g.local ? origin.local : !origin.local && backendPage(origin.url, backendPort);
    if (context && GlobMatch(g.window, window)) admitted.push_back(g);
  }
  return admitted;
}

std::string CommandAuthority::Refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

bool GlobMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++, mark = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star swallows one more character and matching resumes behind it:
      // with "w-*" on "w-12", mark goes from 2 to 3 to 4, the text's end.
      p = star + 1, t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over means the text ended early: "a*b*c" on "axxbyy" stops before the c.
  return p == pattern.size();
}

}  // namespace tulvo::shell
