/*
 * Decides which supported language the shell speaks and translates its texts into it. At start
 * ui_language takes the tag stored in a file or, failing that, derives one from the locale
 * variables through system_languages and language_for. The result lives in one string behind a
 * shared mutex, which store_language can replace later. translate copies that string first and
 * searches the tables without the lock, so a lookup sees a single language from start to end.
 */
#include "shell/app/language.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <shared_mutex>

#include <utf8proc.h>

#include "shell/app/translations.h"

namespace tulvo::shell {

namespace {

constexpr std::array<std::string_view, 9> kSupported = {"en-US", "en-GB", "hi", "pt-BR", "id",
                                                        "fil",   "ja",    "ko", "vi"};

// Guards language. It is not recursive, so code that holds it must not call current_language or
// translate.
std::shared_mutex languageMu;
std::string language = "en-US";

// White space in Unicode's sense: the separators, tab to carriage return,
// and NEL.
bool isSpace(utf8proc_int32_t c) {
  auto cat = utf8proc_category(c);
  return (c >= 0x09 && c <= 0x0D) || c == 0x85 || cat == UTF8PROC_CATEGORY_ZS ||
         cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

std::string_view trimmed(std::string_view text) {
  // These starting values mean nothing was found: for empty or all-blank text first is never below
  // end, and the result is empty.
  size_t first = text.size(), end = 0;
  for (size_t at = 0; at < text.size();) {
    utf8proc_int32_t c = -1;
    auto len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                static_cast<utf8proc_ssize_t>(text.size() - at), &c);
    // A malformed byte is stepped over singly and counts as text, so the loop advances and broken
    // input is not trimmed away.
    size_t step = len > 0 ? static_cast<size_t>(len) : 1;
    if (len <= 0 || !isSpace(c)) {
      first = std::min(first, at);
      end = at + step;
    }
    at += step;
  }
  return first < end ? text.substr(first, end - first) : std::string_view{};
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Maps one system tag, in any case and with either separator, to a supported one, or to none if
// its language is not spoken here.
std::optional<std::string> decides(std::string entry) {
  std::replace(entry.begin(), entry.end(), '_', '-');
  std::vector<std::string> subtags;
  for (size_t at = 0;;) {
    size_t dash = entry.find('-', at);
    subtags.push_back(entry.substr(at, dash == std::string::npos ? std::string::npos : dash - at));
    if (dash == std::string::npos) break;
    at = dash + 1;
  }
  std::string lang = lower(subtags[0]);
  std::string region;
  // The region is the first later subtag of two characters or three digits. In "en-Latn-IN" the
  // four-letter Latn is passed over and IN makes it en-GB; "en-419" gives region 419, which is not
  // listed, so en-US.
  for (size_t i = 1; i < subtags.size() && region.empty(); ++i) {
    const auto& s = subtags[i];
    if (s.size() == 2 ||
        (s.size() == 3 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })))
      region = upper(s);
  }
  if (lang == "en") {
    static constexpr std::array<std::string_view, 13> kBritish = {
        "GB", "UK", "IE", "AU", "NZ", "IN", "ZA", "SG", "HK", "MT", "PK", "NG", "KE"};
    return std::find(kBritish.begin(), kBritish.end(), region) != kBritish.end() ? "en-GB" : "en-US";
  }
  if (lang == "pt") return "pt-BR";
  // "in" and "tl" are older codes for Indonesian and Tagalog, still found in some locales.
  if (lang == "id" || lang == "in") return "id";
  if (lang == "fil" || lang == "tl") return "fil";
  if (lang == "hi" || lang == "ja" || lang == "ko" || lang == "vi") return lang;
  return std::nullopt;
}

// "pt_BR.UTF-8@euro" → "pt-BR"; none for the C locale.
std::optional<std::string> localeTag(std::string name) {
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

}  // namespace

std::optional<std::string> map_language(std::string_view text) {
  text = trimmed(text);
  // The match is exact, case included: unlike decides, this accepts "pt-BR" but neither "PT-BR"
  // nor "pt".
  for (auto tag : kSupported)
    if (text == tag) return std::string(tag);
  return std::nullopt;
}

std::string language_for(const std::vector<std::string>& preferred) {
  for (const auto& entry : preferred)
    if (auto tag = decides(entry)) return *tag;
  return "en-US";
}

std::vector<std::string> system_languages() {
  std::vector<std::string> out;
  auto add = [&](std::optional<std::string> tag) {
    // Keeps the first place of a repeated tag, so the order of preference holds.
    if (tag && std::find(out.begin(), out.end(), *tag) == out.end()) out.push_back(*tag);
  };
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string text = list;
    // The bound includes text.size() so that the piece after a last colon is read too; being empty
    // it adds nothing. "pt_BR:C:en_GB" yields pt-BR and en-GB.
    for (size_t at = 0; at <= text.size();) {
      size_t colon = text.find(':', at);
      if (colon == std::string::npos) colon = text.size();
      add(localeTag(text.substr(at, colon - at)));
      at = colon + 1;
    }
  }
  // Each variable adds its tag, where the C library would stop at the first one set. Set but empty
  // counts as unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(name); v && *v) add(localeTag(v));
  return out;
}

void ui_language(const std::string& dir) {
  std::ifstream in(dir + "/language.txt", std::ios::binary);
  // A missing file reads as empty text, which map_language refuses, so the system's choice
  // applies.
  std::string text(std::istreambuf_iterator<char>(in), {});
  auto tag = map_language(text);
  std::unique_lock lock(languageMu);
  language = tag ? *tag : language_for(system_languages());
}

std::string current_language() {
  std::shared_lock lock(languageMu);
  return language;
}

bool store_language(const std::string& tag) {
  // Comparison and change happen under one lock, so of two threads storing the same new tag just
  // one gets true.
  std::unique_lock lock(languageMu);
  if (tag == language) return false;
  language = tag;
  return true;
}

std::string translate(const std::string& english) {
  std::string lang = current_language();
  // Rows for a single language go first and win over the general table.
  for (const auto& row : kOneLanguage)
    if (lang == row.tag && english == row.english) return row.text;
  auto column = std::find(kTranslatedLanguages.begin(), kTranslatedLanguages.end(), lang);
  if (column == kTranslatedLanguages.end()) return english;
  for (const auto& row : kTranslations)
    if (english == row.english) return row.text[column - kTranslatedLanguages.begin()];
  return english;
}

}  // namespace tulvo::shell
