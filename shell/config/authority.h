// Which pages in which windows may call which IPC commands: the shell's own
// permission catalog, the other catalogs by name, and the grants of the
// command authority the IPC layer asks before it runs a command.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::shell {

struct Permission {
  std::string identifier;
  std::vector<std::string> allow, deny;
};

struct PermissionCatalog {
  std::string name;
  std::vector<Permission> permissions;  // by identifier, byte order
};

// The shell's own commands, in the catalog's order.
const std::vector<std::string>& OwnCommands();

// "__app-acl__": one allowing and one denying permission for each own command.
PermissionCatalog AppAcl();

// The catalogs compiled in, by name, the shell's own first.
std::vector<std::string> CatalogNames();

// Where the calling page comes from: the shell's own pages (local) or
// another address (remote, with the page's whole address).
struct Origin {
  bool local = false;
  std::string url;
};

struct Grant {
  bool local = false;  // the context: local, or remote on the backend's address
  std::string window;  // the pattern of the calling window's label
};

class CommandAuthority {
 public:
  CommandAuthority();

  // The grants of the command that admit a call from the window on a page
  // of that origin, in table order; none refuses the call. A remote page is
  // admitted only as an http page of 127.0.0.1 at the backend's port, so no
  // other local server reaches the commands.
  std::vector<Grant> Admit(std::string_view command, std::string_view window, const Origin& origin,
                           uint16_t backendPort) const;

  // The refusal's words.
  static std::string Refusal(std::string_view command);

  const std::map<std::string, std::vector<Grant>, std::less<>>& Allowed() const { return allowed_; }

 private:
  std::map<std::string, std::vector<Grant>, std::less<>> allowed_;
};

// Unix shell wildcards over the whole text: "*" any run, "?" one character.
bool GlobMatch(std::string_view pattern, std::string_view text);

}  // namespace tulvo::shell
