// What the update feed announces: the manifest read into a release, the
// address filled in for this build, whether it is newer, and the check of
// a package against its signature and the announced version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "shell/config/semver.h"

namespace tulvo::shell {

inline constexpr char kTarget[] = "linux";
inline constexpr char kArch[] = "x86_64";
// No installer kind is recorded in this build, so the address says so and
// the only platform key is target-arch.
inline constexpr char kBundleType[] = "unknown";

struct Release {
  std::string current;  // the running version
  std::string version;  // as the version parser prints it
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::string url;        // of the package
  std::string signature;  // base64 of the minisign signature file
  nlohmann::json manifest;
  std::string feedHost;  // the update host, the only one the credential goes to
};

// The template with {{current_version}}, {{target}}, {{arch}} and
// {{bundle_type}} filled in, percent-encoded braces too.
std::string FillAddress(std::string_view address, std::string_view current);

// The manifest read into a release of this platform, its version not yet
// compared.
errs::Result<Release> ReadManifest(const nlohmann::json& manifest, std::string_view current);

// A version without its leading "v"s.
std::optional<SemVer> ReleaseVersion(std::string_view text);

// Whether the release is newer than the running version.
bool Newer(const Release& r);

// The package's signature against the public key (base64 of a minisign key
// file), and its signed version against the announced one.
errs::Status CheckPackage(std::string_view package, const Release& r, std::string_view pubkey);

}  // namespace tulvo::shell
