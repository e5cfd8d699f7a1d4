/*
 * Finds font files in the open projects' Fonts folders and the machine's folders, and keeps one
 * face for each id. List answers from the last scan while it is recent and otherwise replaces the
 * list, the id table and the face cache together under one mutex. Face goes through List first,
 * then parses the listed file when its face is first asked for. The process shares one scan, whose
 * project folders come from a function guarded by a mutex of its own.
 */
#include "internal/text/fonts_found.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "internal/safefile/entries.h"

namespace tulvo::text {
namespace fs = std::filesystem;
namespace {

// Capitals are not counted, so the text must be lower-cased first, as fontSlug does.
bool asciiAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::string lower(std::string text) {
  // Only ASCII capitals change, so UTF-8 bytes pass through and the locale has no say.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
  });
  return text;
}

bool fontExtension(const fs::path& path) {
  const std::string ext = lower(path.extension().string());
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf" || ext == ".otc";
}

bool collection(const fs::path& path) {
  const std::string ext = lower(path.extension().string());
  return ext == ".ttc" || ext == ".otc";
}

// The home folder of the user the process runs as; empty when the user
// database has none.
std::string homeFolder() {
  // sysconf gives -1 when it knows no limit; 16384 bytes serve then.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? std::size_t(size) : 16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  // pw_dir points into buf, so it has to be copied into the returned string before buf goes.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir)
    return "";
  return pw.pw_dir;
}

// Every regular font file under root in lexical order, depth first. Links
// to folders are not followed: users and shared projects fill these trees,
// and a link could lead the walk anywhere, or round in a loop.
void walk(const fs::path& root, std::vector<fs::path>& files) {
  std::error_code ec;
  // A missing root ends here, and so does a root that is itself a link to a folder.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return;
  const std::vector<fs::directory_entry> entries = safefile::SortedEntries(root, ec);
  if (ec) return;
  for (const auto& entry : entries) {
    const fs::file_status own = entry.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(own)) {
      walk(entry.path(), files);
      continue;
    }
    if (!fontExtension(entry.path())) continue;
    // A link to a font file counts; a pipe or device named like one does not.
    if (fs::is_regular_file(entry.status(ec)) && !ec) files.push_back(entry.path());
  }
}

// The slug part of a found face's id.
std::string idSlug(const std::string& name, const fs::path& path, int index) {
  std::string slug = fontSlug(name);
  if (!slug.empty()) return slug;
  // A name in another script: the file tells such faces apart instead.
  slug = fontSlug(path.stem().string());
  // A stem may have no ASCII letters or digits either; then the whole path is used, and
  // "/f/字体.ttf" gives "f-ttf".
  if (slug.empty()) slug = fontSlug(path.string());
  if (collection(path)) {
    if (!slug.empty()) slug += '-';
    // Faces of one collection share the file name, so the index keeps their ids apart: index 1 of
    // pair.otc gives "pair-1".
    slug += std::to_string(index);
  }
  return slug;
}

std::mutex& projectsMu() {
  static std::mutex mu;
  return mu;
}

ProjectFolders& projectFolders() {
  // Built at first use, so the function can be set or asked for at any point of start-up.
  static ProjectFolders folders = [] { return std::vector<std::string>{}; };
  return folders;
}

}  // namespace

std::string fontSlug(std::string_view text) {
  auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  std::string slug;
  // A hyphen waits in gap until another letter or digit comes, which keeps one from ending the
  // slug: "Font (Bold)!" gives "font-bold".
  bool gap = false;
  for (unsigned char c : lower(std::string(text))) {
    if (asciiAlnum(c)) {
      if (gap && !slug.empty()) slug += '-';
      slug += char(c);
      gap = false;
    } else {
      gap = true;
    }
  }
  return slug;
}

// The order decides which copy wins, as the scan keeps the first face it meets for an id.
std::vector<std::string> machineFontDirs(const std::string& home) {
  std::vector<std::string> dirs;
  const fs::path at(home);
  if (!home.empty()) dirs.push_back((at / "Library" / "Fonts").string());
  dirs.push_back("/Library/Fonts");
  dirs.push_back("/System/Library/Fonts");
  if (!home.empty()) {
    dirs.push_back((at / ".fonts").string());
    dirs.push_back((at / ".local" / "share" / "fonts").string());
  }
  dirs.push_back("/usr/share/fonts");
  dirs.push_back("/usr/local/share/fonts");
  return dirs;
}

std::vector<std::string> machineFontDirs() { return machineFontDirs(homeFolder()); }

std::vector<std::string> FontProjects() {
  ProjectFolders folders;
  {
    std::lock_guard lock(projectsMu());
    // Copied under the lock and called after it, so the function may itself call SetFontProjects
    // without a deadlock.
    folders = projectFolders();
  }
  return folders();
}

void SetFontProjects(ProjectFolders folders) {
  std::lock_guard lock(projectsMu());
  projectFolders() = std::move(folders);
}

FontScan::FontScan(ProjectFolders projects, std::vector<std::string> machine, Clock now)
    : projects_(std::move(projects)), machine_(std::move(machine)), now_(std::move(now)) {}

std::vector<FoundFont> FontScan::List(bool fresh) {
  const std::vector<std::string> projects = projects_();
  std::string key;
  for (std::size_t i = 0; i < projects.size(); ++i) {
    // A path cannot hold a NUL byte, so the folders "a", "bc" and "ab", "c" give different keys.
    if (i > 0) key += '\0';
    key += projects[i];
  }
  std::lock_guard lock(mu_);
  // A scan 59 s old still answers; at 60 s the folders are read again. at_ is empty until the
  // first scan.
  if (!fresh && at_ && key == key_ && now_() - *at_ < std::chrono::seconds(60)) return list_;
  list_ = scan(projects);
  byID_.clear();
  for (const auto& font : list_) byID_.emplace(font.id, font);
  faces_.clear();
  key_ = std::move(key);
  // Read after the scan, so a slow scan does not use up its own 60 s.
  at_ = now_();
  return list_;
}

std::vector<FoundFont> FontScan::scan(const std::vector<std::string>& projects) {
  std::map<std::string, FoundFont> table;
  auto add = [&](const std::string& root, bool inProject) {
    std::vector<fs::path> files;
    walk(root, files);
    for (const auto& file : files) {
      for (const auto& face : ReadFaces(file.string())) {
        FoundFont font;
        font.name = face->full.empty() ? file.stem().string() : face->full;
        font.id = "user:" + idSlug(font.name, file, face->index);
        // The first face keeps the id. Projects come before machine folders, so a project's copy
        // wins.
        if (table.contains(font.id)) continue;
        font.family = face->family;
        font.style = face->style;
        font.path = file.string();
        font.in_project = inProject;
        font.index = face->index;
        table.emplace(font.id, std::move(font));
      }
    }
  };
  for (const auto& project : projects) add((fs::path(project) / "Fonts").string(), true);
  for (const auto& dir : machine_) add(dir, false);
  std::vector<FoundFont> list;
  list.reserve(table.size());
  for (auto& [id, font] : table) list.push_back(std::move(font));
  // The table is in id order and the sort is stable, so faces with equal names stay ordered by id.
  std::stable_sort(list.begin(), list.end(),
                   [](const FoundFont& a, const FoundFont& b) { return a.name < b.name; });
  return list;
}

FaceRef FontScan::Face(std::string_view id) {
  // List locks mu_ itself, and a std::mutex cannot be locked twice by one thread, so this call
  // must come before the lock.
  List(false);
  std::lock_guard lock(mu_);
  if (auto cached = faces_.find(id); cached != faces_.end()) return cached->second;
  auto listed = byID_.find(id);
  if (listed == byID_.end()) return nullptr;
  // The face by its own index: a collection's damaged faces are skipped,
  // so a face's place among those read may be lower.
  for (auto& face : ReadFaces(listed->second.path)) {
    if (face->index != listed->second.index) continue;
    // Only a face that was read is cached; after a miss the file is read again at the next call.
    faces_.emplace(std::string(id), face);
    return face;
  }
  return nullptr;
}

namespace {

FontScan& processScan() {
  // The machine folders are worked out once, at first use, while FontProjects is called at every
  // listing.
  static FontScan scan(FontProjects, machineFontDirs(),
                       [] { return std::chrono::steady_clock::now(); });
  return scan;
}

}  // namespace

std::vector<FoundFont> ListFonts(bool fresh) { return processScan().List(fresh); }

FaceRef UserFace(std::string_view id) { return processScan().Face(id); }

}  // namespace tulvo::text
