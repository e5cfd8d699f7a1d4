// The shell's built-in configuration: its identity and version, its page
// files, its sidecar programs, the updater's settings and the command
// authority, built once at start before any window exists.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/config/authority.h"
#include "shell/config/page_assets.h"
#include "shell/config/semver.h"

namespace tulvo::shell {

inline constexpr char kProductName[] = "tulvolabs";
inline constexpr char kVersionText[] = "0.1.130";
inline constexpr char kIdentifier[] = "io.tulvolabs.editor";

struct ShellConfig {
  std::string productName;
  std::string version;
  std::string identifier;
  std::string frontendDist;
  std::vector<std::string> icons;
  std::vector<std::string> sidecars;
  std::map<std::string, nlohmann::json> components;  // by component name
};

struct PackageIdentity {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crateName;
};

struct ShellContext {
  ShellConfig config;
  PackageIdentity package;
  std::vector<PermissionCatalog> catalogs;  // the shell's own
  std::vector<std::string> catalogNames;    // every catalog compiled in, the others by name only
  CommandAuthority authority;
  PageAssets pages;
};

ShellContext generate_context(PageAssets pages);

// Runs build on a thread with an 8 MiB stack and waits for it. A thread
// that can't start ends the process with "unable to create thread with
// 8MiB stack"; a build that throws prints one line and exits with 101.
ShellContext BuildContextOnThread(const std::function<ShellContext()>& build);

}  // namespace tulvo::shell
