// Fonts found on the machine and in the open projects' Fonts folders, with
// the cached scan that lists them and the parsed faces of those asked for.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/jsonform/record.h"
#include "internal/text/face.h"

namespace tulvo::text {

// A face found in a font folder. Its id is "user:" and the slug of its full
// name; a full name without ASCII letters or digits gives the slug of the
// file's name instead (with the face's index in a collection).
struct FoundFont {
  std::string id;
  std::string name;  // name entry 4, else the file's name without its extension
  std::string family;
  std::string style;
  std::string path;
  bool in_project = false;  // in a project's Fonts folder, not a machine folder
  int index = 0;            // the face's place in its file; not written

  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{
        field("id", &FoundFont::id),         field("name", &FoundFont::name),
        field("family", &FoundFont::family), field("style", &FoundFont::style),
        field("path", &FoundFont::path),     field("in_project", &FoundFont::in_project)};
  }
};

// The slug of found-font ids: trimmed and lower-cased, each run of bytes
// other than ASCII letters and digits one hyphen, none at either end.
std::string fontSlug(std::string_view text);

// The machine's font folders, in scanning order; the folders under the
// home folder only when home is not empty.
std::vector<std::string> machineFontDirs(const std::string& home);
// The same with the home folder of the user the process runs as, from the
// user database (not HOME, which may be empty or relative).
std::vector<std::string> machineFontDirs();

// The folders of the open projects, oldest opened first. None until the
// start-up sets the function; it is asked afresh at every listing.
using ProjectFolders = std::function<std::vector<std::string>()>;
std::vector<std::string> FontProjects();
void SetFontProjects(ProjectFolders folders);

// One cached scan of font folders. The process has one (ListFonts,
// UserFace); tests make their own over temp folders and a clock of theirs.
class FontScan {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  FontScan(ProjectFolders projects, std::vector<std::string> machine, Clock now);

  // The found fonts sorted by name in byte order. A scan less than 60 s
  // old over the same project folders answers unless fresh is set.
  std::vector<FoundFont> List(bool fresh);
  // The parsed face of a listed font; none for an id not listed or a file
  // that no longer holds the face.
  FaceRef Face(std::string_view id);

 private:
  std::vector<FoundFont> scan(const std::vector<std::string>& projects);

  ProjectFolders projects_;
  std::vector<std::string> machine_;
  Clock now_;
  // Held for a whole scan, so calls meanwhile wait for its result.
  std::mutex mu_;
  std::optional<std::chrono::steady_clock::time_point> at_;
  std::string key_;
  std::vector<FoundFont> list_;
  std::map<std::string, FoundFont, std::less<>> byID_;
  std::map<std::string, FaceRef, std::less<>> faces_;  // emptied at every scan
};

// The process's scan: FontProjects' folders and machineFontDirs().
std::vector<FoundFont> ListFonts(bool fresh);
FaceRef UserFace(std::string_view id);

}  // namespace tulvo::text
