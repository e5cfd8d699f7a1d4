/*
 * Moves prompt pictures between data URLs in memory and files that a conversation's JSON refers
 * to. For a save, picturesOut swaps the URLs for references and PictureBytes decodes a URL into
 * the bytes of its file; for a load, picturesIn reads the files and builds the URLs again. The
 * picture type travels as the file's extension, so ExtensionOf and TypeOf have to agree.
 */
#include "internal/server/agent/runs/thread_pictures.h"

#include <algorithm>

#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/server/agent/runs/thread_names.h"
#include "internal/textfmt/base64.h"

namespace tulvo::runs {

namespace {

constexpr std::string_view kPrefix = "data:image/";
constexpr std::string_view kBase64 = ";base64,";
constexpr std::string_view kFolder = "pictures/";

// The picture type of a data URL ("png" of "data:image/png;base64,"), or
// empty when it is none.
std::string_view typeOf(std::string_view url) {
  if (!url.starts_with(kPrefix)) return {};
  const std::string_view rest = url.substr(kPrefix.size());
  size_t n = 0;
  while (n < rest.size() &&
         ((rest[n] >= 'a' && rest[n] <= 'z') || (rest[n] >= '0' && rest[n] <= '9') ||
          rest[n] == '.' || rest[n] == '+' || rest[n] == '-'))
    ++n;
  // The type must be followed at once by ";base64,". For "data:image/PNG;base64," the scan stops
  // at the "P" with n at 0, and the result is empty.
  if (n == 0 || !rest.substr(n).starts_with(kBase64)) return {};
  return rest.substr(0, n);
}

}  // namespace

std::vector<std::string> picturesOut(std::string_view run, const std::vector<std::string>& pictures,
                                     std::map<std::string, std::string>& refs) {
  std::vector<std::string> out;
  out.reserve(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::string_view type = typeOf(pictures[i]);
    if (type.empty()) {
      out.push_back(pictures[i]);
      continue;
    }
    // The index is the entry's place in the whole list, entries that are no data URLs included. A
    // jpeg in second place in run r7-101500 becomes "pictures/r7-101500-1.jpg".
    std::string ref =
        std::string(kFolder) + FileSafe(run) + "-" + std::to_string(i) + "." + ExtensionOf(type);
    refs[ref] = pictures[i];
    out.push_back(std::move(ref));
  }
  return out;
}

std::vector<std::string> picturesIn(const std::string& folder,
                                    const std::vector<std::string>& pictures) {
  std::vector<std::string> out;
  out.reserve(pictures.size());
  for (const std::string& p : pictures) {
    // An entry shorter than the folder prefix is cut at its own end, since substr throws for a
    // start beyond it.
    const std::string_view name = std::string_view(p).substr(std::min(p.size(), kFolder.size()));
    if (!std::string_view(p).starts_with(kFolder) || !SafeName(name)) {
      out.push_back(p);
      continue;
    }
    const std::string path = folder + "/" + p;
    auto bytes = safefile::Read(path, safefile::kSettingsLimit);
    if (!bytes) {
      logtail::Logf("agent: a prompt's picture {} can't be read: {}", path,
                    bytes.error().message());
      continue;
    }
    const size_t dot = name.rfind('.');
    const std::string_view ext = dot == name.npos ? std::string_view{} : name.substr(dot + 1);
    out.push_back(std::string(kPrefix) + TypeOf(ext) + std::string(kBase64) + textfmt::Base64(*bytes));
  }
  return out;
}

errs::Result<std::string> PictureBytes(std::string_view dataURL) {
  const size_t comma = dataURL.find(',');
  if (comma == dataURL.npos) return errs::Error(errs::Kind::invalid, "the picture has no data");
  // Nothing after the comma decodes to empty bytes and is a success; only a missing comma or bad
  // base64 is an error.
  auto bytes = textfmt::FromBase64(dataURL.substr(comma + 1));
  if (!bytes) return errs::Error(errs::Kind::invalid, "the picture is not standard base64");
  return std::move(*bytes);
}

}  // namespace tulvo::runs
