/*
 * Reads the feed's JSON into a Release and later checks the downloaded bytes against that same
 * Release. ReadManifest stops at the first fault and returns its text; on success the version is
 * stored in normalised form, which Newer then compares with the running one. CheckPackage comes
 * after the download and needs the signature and version that ReadManifest stored. The functions
 * keep no state between calls, and feedHost is left unset here.
 */
#include "shell/update/release.h"

#include <fmt/format.h>

#include <regex>
#include <vector>

#include "shell/service/backend_client.h"
#include "shell/update/minisign.h"

namespace tulvo::shell {

namespace {

// Goes on after the inserted text, so a value containing the pattern is not expanded again. `what`
// must not be empty, or the search would match forever.
void replaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (size_t at = 0; (at = s.find(what, at)) != s.npos; at += with.size())
    s.replace(at, what.size(), with);
}

std::string escapedVersion(std::string_view v) {
  std::string out;
  for (unsigned char c : v) {
    // A bare plus in a query is commonly read as a space, so 1.0.0+abc becomes 1.0.0%2Babc. The
    // unsigned type keeps bytes from 0x80 up at two hex digits.
    if (c < 0x20 || c >= 0x7f || c == '+')
      out += fmt::format("%{:02X}", c);
    else
      out += char(c);
  }
  return out;
}

// In order of preference: ReadManifest takes the first key it finds.
std::vector<std::string> platformKeys() { return {std::string(kTarget) + "-" + kArch}; }

bool rfc3339(const std::string& s) {
  // Compiled once, at the first call. Each field is checked by itself, so any month may have a day
  // 31; second 60 admits a leap second.
  static const std::regex re(
      R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])[Tt ]([01]\d|2[0-3]):[0-5]\d:([0-5]\d|60)(\.\d+)?([Zz]|[+-]([01]\d|2[0-3]):[0-5]\d))");
  return std::regex_match(s, re);
}

// A text member: none when absent (or null where allowed), else the
// reader's complaint.
errs::Result<std::optional<std::string>> text(const nlohmann::json& j, const char* key,
                                              bool nullable) {
  auto it = j.find(key);
  // Where null is not allowed it falls through to the type error below.
  if (it == j.end() || (nullable && it->is_null())) return std::optional<std::string>{};
  if (!it->is_string())
    return errs::Error(fmt::format("invalid type: {}, expected a string for `{}`", it->type_name(), key));
  return std::optional<std::string>(it->get<std::string>());
}

struct entry {
  std::string url, signature;
};

// Both types are checked before either absence, so a numeric signature is reported ahead of a
// missing url.
errs::Result<entry> platformEntry(const std::string& name, const nlohmann::json& j) {
  if (!j.is_object())
    return errs::Error(fmt::format("invalid type: {}, expected a platform entry for `{}`", j.type_name(), name));
  auto url = text(j, "url", false);
  if (!url) return url.error();
  auto sig = text(j, "signature", false);
  if (!sig) return sig.error();
  if (!*url) return errs::Error("missing field `url`");
  if (!*sig) return errs::Error("missing field `signature`");
  return entry{**url, **sig};
}

}  // namespace

std::string FillAddress(std::string_view address, std::string_view current) {
  std::string out(address);
  const std::string v = escapedVersion(current);
  // Opening and closing braces must be of the same form; an address may mix placeholders of both
  // forms.
  for (const char* open : {"%7B%7B", "{{"}) {
    const char* close = open[0] == '%' ? "%7D%7D" : "}}";
    for (auto [name, value] : {std::pair<const char*, std::string_view>{"current_version", v},
                               {"target", kTarget}, {"arch", kArch}, {"bundle_type", kBundleType}})
      replaceAll(out, fmt::format("{}{}{}", open, name, close), value);
  }
  return out;
}

std::optional<SemVer> ReleaseVersion(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return ParseSemVer(text);
}

errs::Result<Release> ReadManifest(const nlohmann::json& m, std::string_view current) {
  if (!m.is_object())
    return errs::Error(fmt::format("invalid type: {}, expected a release manifest", m.type_name()));
  auto version = text(m, "version", false);
  if (!version) return version.error();
  auto name = text(m, "name", false);
  if (!name) return name.error();
  // Either name will do, but both together are refused even when they agree.
  if (*version && *name) return errs::Error("duplicate field `version`");
  if (!*version && !*name) return errs::Error("missing field `version`");
  const std::string written = *version ? **version : **name;
  auto parsed = ReleaseVersion(written);
  if (!parsed) return errs::Error(fmt::format("unexpected version `{}`: no semantic version", written));
  Release r{.current = std::string(current), .version = parsed->Text(), .manifest = m};
  auto notes = text(m, "notes", true);
  if (!notes) return notes.error();
  r.notes = *notes;
  auto date = text(m, "pub_date", true);
  if (!date) return date.error();
  if (*date && !rfc3339(**date))
    return errs::Error(fmt::format("invalid value for `pub_date`: `{}` is no RFC 3339 date-time", **date));
  r.date = *date;
  // Its type is checked even when `platforms` is used; the flat signature is looked at in the flat
  // form alone.
  auto flatUrl = text(m, "url", false);
  if (!flatUrl) return flatUrl.error();
  auto platforms = m.find("platforms");
  // Null counts as absent and leads to the flat form, while an empty object ends in the error
  // about fallback platforms.
  if (platforms != m.end() && !platforms->is_null()) {
    if (!platforms->is_object())
      return errs::Error(fmt::format("invalid type: {}, expected an object for `platforms`", platforms->type_name()));
    std::optional<entry> chosen;
    // Entries of other platforms are checked too, so one broken entry refuses the whole manifest.
    for (auto& [key, value] : platforms->items()) {
      auto e = platformEntry(key, value);
      if (!e) return e.error();
    }
    for (const auto& key : platformKeys()) {
      if (auto it = platforms->find(key); it != platforms->end()) {
        // Dereferenced unchecked because the loop above has already accepted this entry.
        chosen = *platformEntry(key, *it);
        break;
      }
    }
    if (!chosen) {
      std::string keys;
      for (const auto& key : platformKeys()) keys += (keys.empty() ? "\"" : ", \"") + key + "\"";
      return errs::Error(fmt::format(
          "None of the fallback platforms `[{}]` were found in the response `platforms` object", keys));
    }
    r.url = chosen->url;
    r.signature = chosen->signature;
    return r;
  }
  auto flatSig = text(m, "signature", false);
  if (!flatSig) return flatSig.error();
  if (!*flatUrl) return errs::Error("the `url` field was not set on the updater response");
  if (!*flatSig) return errs::Error("the `signature` field was not set on the updater response");
  r.url = **flatUrl;
  r.signature = **flatSig;
  return r;
}

// An equal version is not newer, and a running version that does not parse gives false, not an
// error.
bool Newer(const Release& r) {
  auto mine = ParseSemVer(r.current);
  auto theirs = ParseSemVer(r.version);
  return mine && theirs && *theirs > *mine;
}

errs::Status CheckPackage(std::string_view package, const Release& r, std::string_view pubkey) {
  auto key = DecodeBase64(pubkey);
  if (!key) return errs::Error("Invalid encoding in minisign data");
  auto sig = DecodeBase64(r.signature);
  if (!sig) return errs::Error("Invalid symbol in the signature's base64 text");
  if (!valid_utf8(*sig))
    return errs::Error(fmt::format(
        "The signature {} could not be decoded, please check if it is a valid base64 string. "
        "The signature must be the contents of the `.sig` file generated by the signing tool, "
        "as a string.",
        r.signature));
  // The signed version is read from what this call returns, so verification has to come first.
  auto trusted = VerifyMinisign(package, *sig, *key);
  if (!trusted) return trusted.error();
  auto signedVersion = SignedVersion(*trusted);
  // A trusted comment without a version passes on its signature alone.
  if (!signedVersion) return {};
  auto a = ReleaseVersion(*signedVersion), b = ReleaseVersion(r.version);
  // Normalised forms are compared, so a signed v0.1.131 matches an announced 0.1.131; if either
  // does not parse, the exact texts must agree.
  bool same = a && b ? a->Text() == b->Text() : *signedVersion == r.version;
  if (same) return {};
  return errs::Error(fmt::format(
      "The update was signed for version {} but the update endpoint announced version {}. The "
      "endpoint response may have been tampered with to force installing a different release.",
      *signedVersion, r.version));
}

}  // namespace tulvo::shell
