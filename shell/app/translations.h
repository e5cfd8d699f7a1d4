// The translation table of the shell's own texts.
#pragma once

#include <array>
#include <cstddef>

namespace tulvo::shell {

// The languages of a row's columns after the English key, in order.
inline constexpr std::array<const char*, 7> kTranslatedLanguages = {"hi", "pt-BR", "id", "fil",
                                                                    "ja", "ko",    "vi"};

struct Translation {
  const char* english;
  std::array<const char*, kTranslatedLanguages.size()> text;
};

inline constexpr std::size_t kTranslated = 58;
extern const std::array<Translation, kTranslated> kTranslations;

// Rows of a single language: British English spells one text its own way.
struct OneTranslation {
  const char* tag;
  const char* english;
  const char* text;
};
inline constexpr std::array<OneTranslation, 1> kOneLanguage = {{{"en-GB", "Minimize", "Minimise"}}};

}  // namespace tulvo::shell
