/*
 * Builds the names and paths of conversation and picture files from run ids, threads and picture
 * types. ThreadKey picks a conversation's key, and ThreadFile passes it through FileSafe before it
 * becomes part of a path.
 */
#include "internal/server/agent/runs/thread_names.h"

#include <charconv>

namespace tulvo::runs {

namespace {

bool fileChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::string ThreadKey(const Run& run) { return run.thread.empty() ? run.id : run.thread; }

std::string FileSafe(std::string_view s) {
  std::string out;
  bool replacing = false;
  for (char c : s) {
    if (fileChar(c)) {
      out += c;
      replacing = false;
    } else if (!replacing) {
      out += '_';
      replacing = true;
    }
  }
  return out;
}

std::string ThreadFile(const std::string& folder, std::string_view key) {
  return folder + "/threads/" + FileSafe(key) + ".json";
}

bool SafeName(std::string_view name) {
  // The view's length of 3 is spelled out so that the NUL counts among the characters searched
  // for.
  return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == name.npos &&
         name.find("..") == name.npos;
}

int64_t RunNumber(std::string_view name) {
  // The digit check keeps out a minus sign, which from_chars would accept: "r-5" gives -1 and not
  // -5, while "r57-120000" gives 57.
  if (name.size() < 2 || name[0] != 'r' || name[1] < '0' || name[1] > '9') return -1;
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
  // A number too large for int64_t sets ec and gives -1 as well.
  if (ec != std::errc{} || end == name.data() + 1) return -1;
  return n;
}

std::string ExtensionOf(std::string_view type) {
  if (type == "jpeg") return "jpg";
  if (type == "svg+xml") return "svg";
  std::string out;
  for (char c : type)
    if (fileChar(c)) out += c;
  return out;
}

std::string TypeOf(std::string_view extension) {
  if (extension == "jpg") return "jpeg";
  if (extension == "svg") return "svg+xml";
  return std::string(extension);
}

}  // namespace tulvo::runs
