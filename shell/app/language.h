// The shell's user-interface language: which of its nine it speaks and
// the lookup of its own texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::shell {

// The supported tag a text names (white space around it ignored), or none.
std::optional<std::string> map_language(std::string_view text);

// The language a list of preferred system languages chooses, in its order;
// "en-US" when none decides.
std::string language_for(const std::vector<std::string>& preferred);

// The user's preferred languages as tags: LANGUAGE's list, then LC_ALL,
// LC_MESSAGES and LANG ("pt_BR.UTF-8" gives "pt-BR"; "C" and "POSIX" name none).
std::vector<std::string> system_languages();

// Sets the language at start: language.txt in the folder, else the system's.
void ui_language(const std::string& dir);

std::string current_language();
// Stores a supported tag; false when it was the language already.
bool store_language(const std::string& tag);

// The English text in the current language, or the text itself.
std::string translate(const std::string& english);

}  // namespace tulvo::shell
