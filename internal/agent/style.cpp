/*
 * Reads note files and joins the artist's and the project's notes into one prompt section. Both
 * functions use empty text for "nothing here", so a file that is missing or blank simply drops out
 * of the section.
 */
#include "internal/agent/style.h"

#include "internal/safefile/read.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::agent {

std::string ReadText(const std::string& path) {
  if (path.empty()) return "";
  // Opened as state files are, so a pipe in the file's place can't hang a prompt.
  auto text = safefile::Read(path, safefile::kSettingsLimit);
  return text ? textfmt::TrimSpace(*text) : "";
}

std::string StyleNote(std::string_view artist, std::string_view project) {
  std::string parts;
  auto add = [&](std::string_view label, std::string_view text) {
    if (text.empty()) return;
    // The blank line goes only between two parts, so a single part has none before it.
    if (!parts.empty()) parts += "\n\n";
    parts += label;
    parts += '\n';
    parts += text;
  };
  add("The artist's own notes:", artist);
  add("This project's notes (they win):", project);
  if (parts.empty()) return "";
  return "STYLE.md, the artist's taste in their words. It decides how you work and how you "
         "answer, length and format included, unless the brief says otherwise:\n\n" +
         parts;
}

}  // namespace tulvo::agent
