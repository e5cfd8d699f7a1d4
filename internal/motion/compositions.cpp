/*
 * Answers questions about compositions from two sources: the embedded set, which gives starters,
 * posters, fonts and libraries, and a project's Motion folder, which gives inputs and file lists.
 * Templates joins each starter's record with what its page declares, through Schema for the values
 * and Order for the sequence of names; both start from the same params block. Inputs and Files
 * each walk a folder, but Inputs swallows failures while Files reports them. Nothing is cached
 * between calls.
 */
#include "internal/motion/compositions.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "internal/motion/embedded.h"
#include "internal/motion/refs.h"
#include "internal/motion/walk.h"
#include "internal/safefile/read.h"
#include "internal/text/fonts.h"

namespace tulvo::motion {

namespace {

// Poster builds an embedded path from this name, so dots, slashes and capitals are refused before
// any lookup.
bool starterName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The dot is part of the result: "upper.HTML" gives ".html", and a name without a dot gives an
// empty string.
std::string extensionOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : lower(name.substr(dot));
}

// Collects the top-level keys of an object, stopping at the first fault:
// the keys read before it stand.
class KeyReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::string> keys;

  // Each handler's return value tells the parser whether to go on; false ends the parse at that
  // point.
  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  // An array as the outermost value stops the parse before any key is read, while an array inside
  // the object counts as one more level.
  bool start_array(std::size_t) override { return depth_ > 0 && open(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    // Depth 1 is the outermost object. In {"z":{"in":1},"a":2} the key "in" arrives at depth 2 and
    // is passed over, leaving z and a.
    if (depth_ == 1) keys.push_back(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // A bare value outside any object, such as a lone number, ends the parse with no keys.
  bool scalar() { return depth_ > 0; }
  bool open() {
    ++depth_;
    return true;
  }
  bool close() {
    // The object's end: nothing after it is read.
    return --depth_ > 0;
  }
  int depth_ = 0;
};

}  // namespace

bool CompositionName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string CompositionDir(const std::string& project, const std::string& name) {
  return project + "/Motion/" + name;
}

std::vector<Template> Templates() {
  std::vector<Template> list;
  for (const auto& name : EmbeddedEntries("starters")) {
    std::string dir = "starters/" + name;
    auto record = EmbeddedBytes(dir + "/template.json");
    if (!record) continue;  // a file, or a starter without its record
    Template starter;
    auto parsed = jsonform::parse(*record);
    // A record that does not parse, is not an object or does not fit Template drops this one
    // starter and leaves the rest of the list intact.
    if (!parsed || !parsed->is_object() || !jsonform::fromValue(*parsed, starter)) continue;
    // Set after the record is read, so the folder name wins over any name the record gives.
    starter.name = name;
    if (auto page = EmbeddedBytes(dir + "/index.html")) {
      auto schema = Schema(*page);
      // A faulty block and a missing one both leave params null here; the starter stays in the
      // list, and order may still hold the names read before the fault.
      starter.params = schema && *schema ? **schema : nlohmann::json();
      starter.order = Order(*page);
    }
    list.push_back(std::move(starter));
  }
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return list;
}

errs::Result<std::optional<nlohmann::json>> Schema(std::string_view page) {
  auto block = ParamsBlock(page);
  // No block is a success holding nothing, which callers must tell apart from an error: test the
  // result first, then the optional inside it.
  if (!block) return std::optional<nlohmann::json>();
  constexpr const char* bad = "the params block (<script id=\"tulvo-params\">) is not JSON: {}";
  auto parsed = jsonform::parse(*block);
  if (!parsed) return errs::Error(errs::Kind::invalid, fmt::format(bad, parsed.error().message()));
  if (!parsed->is_object())
    return errs::Error(errs::Kind::invalid,
                       fmt::format(bad, std::string("the text is a JSON ") + parsed->type_name() +
                                            ", not an object"));
  return std::optional<nlohmann::json>(std::move(*parsed));
}

std::vector<std::string> Order(std::string_view page) {
  auto block = ParamsBlock(page);
  if (!block) return {};
  KeyReader reader;
  // The result of the parse is ignored because the reader already holds the keys seen up to the
  // stop. The last argument turns off the check for text after the value.
  nlohmann::json::sax_parse(block->begin(), block->end(), &reader,
                            nlohmann::json::input_format_t::json, false);
  return reader.keys;
}

errs::Result<std::string_view> Poster(std::string_view starter) {
  if (starterName(starter)) {
    if (auto bytes = EmbeddedBytes("starters/" + std::string(starter) + "/poster.jpg"))
      return *bytes;
  }
  return errs::Error(errs::Kind::notFound, "no poster for " + std::string(starter));
}

std::vector<std::string> Faces() {
  // The title faces go in first, and the filter below keeps their order, so the web fonts stay at
  // the end.
  std::vector<std::string> names = text::FontFileNames();
  for (auto& name : EmbeddedEntries("fonts"))
    if (name.ends_with(".woff2")) names.push_back(std::move(name));
  std::erase_if(names, [](const std::string& name) {
    return !name.ends_with(".ttf") && !name.ends_with(".otf") && !name.ends_with(".woff2");
  });
  return names;
}

std::vector<std::string> Libraries() {
  std::vector<std::string> names = EmbeddedEntries("lib");
  std::erase_if(names, [](const std::string& name) { return !name.ends_with(".js"); });
  return names;
}

std::vector<std::string> Inputs(const std::string& dir) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  (void)Walk(dir, true, [&](const WalkEntry& entry) -> Visit {
    if (entry.kind == EntryKind::folder || UnderLib(entry.rel)) return {};
    std::string ext = extensionOf(entry.name);
    if (ext != ".html" && ext != ".js" && ext != ".mjs") return {};
    auto bytes = safefile::Read(entry.path);
    // An unreadable file is passed over and the walk goes on to the next.
    if (!bytes) return {};
    for (auto& name : InputRefs(*bytes))
      if (seen.insert(name).second) names.push_back(std::move(name));
    return {};
  });
  return names;
}

errs::Result<std::vector<File>> Files(const std::string& project, const std::string& name) {
  // Checked before the path is built, so a name such as "../Motion" cannot lead the walk out of
  // the Motion folder.
  if (!CompositionName(name))
    return errs::Error(errs::Kind::notFound,
                       "no composition " + name + " in the project's Motion folder");
  std::vector<File> files;
  auto walked = Walk(CompositionDir(project, name), false, [&](const WalkEntry& entry) -> Visit {
    // Folders get no entry of their own. Those starting with a dot are skipped with their
    // contents, but a dot file is still listed.
    if (entry.kind == EntryKind::folder) return {.skip = entry.name.starts_with(".")};
    // A link's own size: what it points at may lie outside the project.
    struct stat st {};
    // A file that can no longer be examined, for instance one deleted during the walk, is left out
    // without an error.
    if (::lstat(entry.path.c_str(), &st) == 0)
      files.push_back({entry.rel, static_cast<int64_t>(st.st_size)});
    return {};
  });
  if (!walked) return walked.error();
  return files;
}

}  // namespace tulvo::motion
