/*
 * Makes composition folders under a project's Motion folder and changes them only by writing a new
 * revision. Making and revising both clean or derive a base name, claim a folder with mkdir, fill
 * it, and then copy in the libraries and fonts its pages name. That last step reads the pages from
 * disk, so it must follow the writing of them. Fonts come from the text package, the embedded set,
 * or folders given by a callback that is shared by the whole process.
 */
#include "internal/motion/making.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "internal/motion/compositions.h"
#include "internal/motion/embedded.h"
#include "internal/motion/refs.h"
#include "internal/motion/walk.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/text/fonts.h"

namespace tulvo::motion {

namespace fs = std::filesystem;

namespace {

// Past this many names taken the search stops: a folder whose entries
// cannot be examined would otherwise never end it.
constexpr int kNameTries = 10000;

// Holds an empty function until one is set, which callers test before calling it. No lock guards
// it, so it must be set before other threads read it.
std::function<std::vector<std::string>()>& projectFonts() {
  static auto* folders = new std::function<std::vector<std::string>()>;
  return *folders;
}

// Compares plain ASCII ranges, so the locale has no say and each byte of a UTF-8 letter such as
// "é" is refused.
bool allowedNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '_' || c == '.' || c == '-';
}

std::string trim(std::string_view text, std::string_view chars) {
  size_t from = text.find_first_not_of(chars);
  if (from == std::string_view::npos) return "";
  size_t to = text.find_last_not_of(chars);
  return std::string(text.substr(from, to - from + 1));
}

// Turns each run of refused bytes into one '-', then trims blanks, dots and dashes from the ends.
// "Été: part/2" becomes "-t- part-2" and then "t- part-2": the bytes of "é" and the ':' form one
// run. Trimming dots also turns "../../etc" into "etc", so the name cannot climb out of the Motion
// folder or be hidden.
std::string baseName(const std::string& wanted) {
  std::string kept;
  bool inRun = false;
  for (char c : trim(wanted, " \t\n\r\f\v")) {
    if (allowedNameChar(c)) {
      kept += c;
      inRun = false;
    } else if (!inRun) {
      kept += '-';
      inRun = true;
    }
  }
  kept = trim(kept, " .-");
  if (kept.empty()) return "motion";
  // The cut comes before numbering, so "-2" is added after the 60 bytes and is never cut off.
  return kept.substr(0, 60);
}

// A check that fails for another reason than absence counts as taken.
bool taken(const std::string& path) {
  struct stat st {};
  // lstat looks at the entry itself, so a link that points nowhere still counts as taken.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Makes the first folder of the candidates that does not exist yet, so two
// callers never get one folder; answers its name.
errs::Result<std::string> claim(const std::string& project,
                                const std::function<std::string(int)>& candidate) {
  std::string motion = project + "/Motion";
  if (auto made = safefile::MakeDirs(motion, 0755); !made) return made.error();
  for (int i = 0; i < kNameTries; ++i) {
    std::string name = candidate(i);
    std::string dir = motion + "/" + name;
    // mkdir tests and takes the name in one step. Looking first and making afterwards would let
    // two callers see the same name as free.
    if (::mkdir(dir.c_str(), 0755) == 0) return name;
    // Only an existing entry moves on to the next candidate; with other errors, such as no right
    // to write, another name would not help.
    if (errno != EEXIST)
      return errs::Error::System("make", dir, std::error_code(errno, std::generic_category()));
  }
  return errs::Error(
      errs::Kind::conflict,
      fmt::format("no free name for {} in the project's Motion folder", candidate(0)));
}

// The first try has no number and the second gets 2: "Intro", "Intro-2", "Intro-3".
std::string numbered(const std::string& base, int i) {
  return i == 0 ? base : base + "-" + std::to_string(i + 1);
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

errs::Status writeCopy(const std::string& folder, const std::string& name, std::string_view bytes) {
  if (auto made = safefile::MakeDirs(folder, 0755); !made) return made;
  return safefile::Write(folder + "/" + name, bytes, 0644);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The first source that has the font wins, so a project's file cannot replace one of the same name
// from the two built-in sources. A folder that lacks the font or cannot be read is passed over.
std::optional<std::string> fontBytes(const std::string& font) {
  if (auto bytes = text::FontFile(font)) return std::string(*bytes);
  if (auto bytes = EmbeddedBytes("fonts/" + font)) return std::string(*bytes);
  if (projectFonts()) {
    for (const auto& folder : projectFonts()())
      if (auto bytes = safefile::Read(folder + "/" + font)) return std::move(*bytes);
  }
  return std::nullopt;
}

size_t count(std::string_view text, std::string_view part) {
  size_t n = 0;
  // The part must not be empty: the search would then stay at one place forever. The caller
  // refuses empty text first.
  for (size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size()))
    ++n;
  return n;
}

// Needs the walk to hand over a folder before what lies in it, since copying a file does not make
// its folder. Entries that are neither folder nor file are not copied.
errs::Status copyDir(const std::string& from, const std::string& to) {
  return Walk(from, false, [&](const WalkEntry& entry) -> Visit {
    std::string target = to + "/" + entry.rel;
    if (entry.kind == EntryKind::folder) {
      if (::mkdir(target.c_str(), 0755) != 0 && errno != EEXIST)
        return {.status = errs::Error::System("make", target,
                                              std::error_code(errno, std::generic_category()))};
    } else if (entry.kind == EntryKind::file) {
      std::error_code ec;
      // Fails when the target exists, which suits a folder that was just claimed.
      fs::copy_file(entry.path, target, ec);
      // copy_file carries over the source's mode; the copy gets the same mode as the files written
      // here.
      if (!ec) fs::permissions(target, fs::perms(0644), ec);
      if (ec) return {.status = errs::Error::System("copy", entry.path, ec)};
    }
    return {};
  });
}

}  // namespace

void SetProjectFonts(std::function<std::vector<std::string>()> folders) {
  projectFonts() = std::move(folders);
}

// Only looks and makes nothing, so another caller may take the name before it is used. Making a
// composition claims its folder instead of relying on this answer.
std::string FreeName(const std::string& project, const std::string& wanted) {
  std::string base = baseName(wanted);
  for (int i = 0; i < kNameTries; ++i) {
    std::string name = numbered(base, i);
    if (!taken(project + "/Motion/" + name)) return name;
  }
  return numbered(base, kNameTries);
}

errs::Result<std::string> Create(const std::string& project, const std::string& wanted,
                                 const std::string& starter, const std::string& html) {
  // Equal means both are empty or both are given; either is refused before a folder is made.
  if (starter.empty() == html.empty())
    return errs::Error(errs::Kind::invalid,
                       "give html (the composition's index.html) or a template");
  std::string base = baseName(wanted);
  auto name = claim(project, [&](int i) { return numbered(base, i); });
  if (!name) return name.error();
  std::string dir = CompositionDir(project, *name);
  // Removes the claimed folder so its name is free again. A failure to remove it is ignored, so
  // the caller gets the first error.
  auto dropped = [&](errs::Error err) -> errs::Result<std::string> {
    std::error_code ec;
    fs::remove_all(dir, ec);
    return err;
  };
  if (!starter.empty()) {
    auto starters = Templates();
    bool known = std::any_of(starters.begin(), starters.end(),
                             [&](const auto& t) { return t.name == starter; });
    if (!known) {
      std::string names;
      for (const auto& t : starters) names += (names.empty() ? "" : ", ") + t.name;
      return dropped(
          errs::Error(errs::Kind::notFound, fmt::format("no template {}: {}", starter, names)));
    }
    std::string prefix = "starters/" + starter + "/";
    for (const auto& file : EmbeddedSet()) {
      if (!file.name.starts_with(prefix)) continue;
      std::string rel(file.name.substr(prefix.size()));
      std::string leaf = fs::path(rel).filename().string();
      // Compared by the last part of the path, so files of these names are left out at any depth.
      if (leaf == "template.json" || leaf == "poster.jpg") continue;
      fs::path target = fs::path(dir) / rel;
      if (auto put = writeCopy(target.parent_path().string(), leaf, file.bytes); !put)
        return dropped(put.error());
    }
  } else if (auto put = safefile::Write(dir + "/index.html", html, 0644); !put) {
    return put.error();
  }
  // Runs once the pages are on disk, since it finds the names to copy by reading them.
  if (auto vendored = Vendor(dir); !vendored) return vendored.error();
  return *name;
}

bool FromStarter(const std::string& project, const std::string& name, const std::string& starter) {
  // The name becomes part of a path, so it is checked before anything is read.
  if (!CompositionName(name)) return false;
  auto page = safefile::Read(CompositionDir(project, name) + "/index.html");
  auto original = EmbeddedBytes("starters/" + starter + "/index.html");
  // A page that cannot be read or an unknown starter gives false, not an error.
  return page && original && *page == *original;
}

// Works in two passes: it gathers the names from the pages, then copies what is missing. The sets
// make a font named by several pages one copy. The result of the walk is dropped, so a folder that
// does not exist names nothing and counts as success.
errs::Status Vendor(const std::string& dir) {
  std::set<std::string> libraries, fonts;
  (void)Walk(dir, true, [&](const WalkEntry& entry) -> Visit {
    // Files under lib are copies themselves; names in their text must not pull in more.
    if (entry.kind != EntryKind::file || UnderLib(entry.rel)) return {};
    std::string ext = lower(fs::path(entry.name).extension().string());
    if (ext != ".html" && ext != ".htm" && ext != ".js" && ext != ".mjs" && ext != ".css")
      return {};
    auto bytes = safefile::Read(entry.path);
    if (!bytes) return {};
    for (auto& name : LibRefs(*bytes)) libraries.insert(std::move(name));
    for (auto& name : FontRefs(*bytes)) fonts.insert(std::move(name));
    return {};
  });
  for (const auto& font : fonts) {
    if (exists(dir + "/fonts/" + font)) continue;
    auto bytes = fontBytes(font);
    if (!bytes) continue;  // the page falls back to its other fonts
    if (auto put = writeCopy(dir + "/fonts", font, *bytes); !put) return put;
  }
  for (const auto& library : libraries) {
    auto bytes = EmbeddedBytes("lib/" + library);
    // A name the embedded set does not have is passed over, and a copy already there is kept even
    // if its bytes differ.
    if (!bytes || exists(dir + "/lib/" + library)) continue;
    if (auto put = writeCopy(dir + "/lib", library, *bytes); !put) return put;
  }
  return {};
}

// Checks the name, the path and every edit in memory before claiming a folder, so a refused change
// leaves no empty revision behind.
errs::Result<std::string> Revise(const std::string& project, const std::string& name,
                                 const std::string& path, const std::string& text, bool whole,
                                 const std::vector<Edit>& edits) {
  std::string dir = CompositionDir(project, name);
  if (!CompositionName(name) || !exists(dir + "/index.html"))
    return errs::Error(errs::Kind::notFound,
                       fmt::format("no composition {} in the project's Motion folder", name));
  std::string shown = path.empty() ? "index.html" : path;
  // Resolves "." and ".." in the text, so a path that climbs shows it at its start: "a/../../x"
  // becomes "../x" and is refused, while "a/../b.js" becomes "b.js" and is accepted.
  fs::path rel = fs::path(shown).lexically_normal();
  std::string relText = rel.string();
  if (rel.is_absolute() || relText == ".." || relText.starts_with("../"))
    return errs::Error(errs::Kind::invalid, "path is a file inside the composition's folder");
  auto current = safefile::Read(dir + "/" + relText);
  // Whole text may create a file that does not exist. Edits need its present text, and any other
  // read failure refuses both.
  bool absent = !current && current.error().code() == std::errc::no_such_file_or_directory;
  if (!current && !(whole && absent))
    return errs::Error(errs::Kind::notFound, fmt::format("the composition has no {}", shown));
  std::string content;
  if (whole) {
    content = text;
  } else {
    // Each edit works on the result of those before it, so its old text must occur once in that
    // result, not in the file on disk.
    content = *current;
    for (size_t i = 0; i < edits.size(); ++i) {
      const Edit& edit = edits[i];
      if (edit.old.empty())
        return errs::Error(
            errs::Kind::invalid,
            fmt::format("edit {}: old is the text to change, found once in {}", i, shown));
      size_t times = count(content, edit.old);
      if (times == 0)
        return errs::Error(errs::Kind::invalid,
                           fmt::format("edit {}: its old text is not in {}", i, shown));
      if (times > 1)
        return errs::Error(errs::Kind::invalid,
                           fmt::format("edit {}: its old text is in {} {} times; give more of it",
                                       i, shown, times));
      // The count was exactly one, so find cannot miss here.
      content.replace(content.find(edit.old), edit.old.size(), edit.new_);
    }
  }
  // Drops a trailing "-r" with digits, so a revision of "intro-r3" is numbered from "intro" and
  // not named "intro-r3-r2". "intro-r" and "intro-red" stay whole, having no digits alone after
  // the "-r".
  std::string base = name;
  if (size_t cut = base.rfind("-r");
      cut != std::string::npos && cut + 2 < base.size() &&
      std::all_of(base.begin() + static_cast<long>(cut) + 2, base.end(),
                  [](char c) { return c >= '0' && c <= '9'; }))
    base.resize(cut);
  // Numbers start at 2 and the first free one is taken, even when higher ones exist.
  auto revision = claim(project, [&](int i) { return base + "-r" + std::to_string(i + 2); });
  if (!revision) return revision.error();
  std::string target = CompositionDir(project, *revision);
  // The copy comes first, so the changed file then replaces its old version, and the search for
  // libraries and fonts reads the new text.
  if (auto copied = copyDir(dir, target); !copied) return copied.error();
  fs::path file = fs::path(target) / rel;
  if (auto put = writeCopy(file.parent_path().string(), file.filename().string(), content); !put)
    return put.error();
  if (auto vendored = Vendor(target); !vendored) return vendored.error();
  return *revision;
}

}  // namespace tulvo::motion
