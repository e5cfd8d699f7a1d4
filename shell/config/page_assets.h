// The page files built into the shell, each compressed with Brotli, and the
// digests of the page's inline scripts for its content-security policy.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::shell {

struct PageAssets {
  // By the file's absolute path within the page ("/index.html").
  std::map<std::string, std::string_view, std::less<>> files;
  // 'sha256-…' as a policy's script sources name them.
  std::vector<std::string> scriptDigests;

  // The file's bytes, decompressed; none for a path that is not built in or
  // a body that does not decompress.
  std::optional<std::string> Read(std::string_view path) const;
  // The policy the shell serves its pages under: scripts from the page
  // itself and the inline ones it was built with, nothing from elsewhere.
  std::string Policy() const;
};

}  // namespace tulvo::shell
