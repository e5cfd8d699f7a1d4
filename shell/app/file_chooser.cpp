/*
 * Turns the page's dialog options into a ChooserPlan and the chosen paths back into JSON, without
 * calling GTK itself. chooser_plan() first checks the type of each known option, then fills the
 * plan, and last works out where the dialog starts; the isFolder callback is its one look at the
 * disk. chooser_answer() needs the same plan again, because plan.multiple decides the shape of the
 * reply.
 */
#include "shell/app/file_chooser.h"

#include <cctype>
#include <filesystem>

namespace tulvo::shell {

namespace {

using nlohmann::json;

bool optionalOf(const json& options, const char* key, json::value_t type) {
  // A missing key and a null both count as not given. The contains() test must come first, as
  // reading a missing key from a const json object is undefined.
  if (!options.contains(key) || options[key].is_null()) return true;
  return options[key].type() == type;
}

}  // namespace

std::string extension_pattern(std::string extension) {
  while (extension.starts_with('.')) extension.erase(0, 1);
  // Leading dots are gone by now, so "." ends up here as well and matches every file.
  if (extension.empty() || extension == "*") return "*";
  std::string out = "*.";
  for (char c : extension) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes above 127.
    auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Glob characters in a name stand for themselves.
      out += '[';
      // A one-character set matches the character itself: "a[1]" becomes "*.[aA][[]1[]]".
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

errs::Result<ChooserPlan> chooser_plan(bool save, const json& options,
                                       const std::function<bool(const std::string&)>& isFolder) {
  std::string command = save ? "save" : "open";
  auto wrong = [&](const std::string& why) {
    return errs::Error("invalid args `options` for command `" + command + "`: " + why);
  };
  if (!options.is_object()) return wrong("expected a map of options");
  // Checked in this order, and the first wrong one is reported. After the loop each of these
  // options is absent, null or of its right type, so the type tests further down merely tell null
  // from a value.
  for (auto [key, type] : std::vector<std::pair<const char*, json::value_t>>{
           {"title", json::value_t::string},
           {"defaultPath", json::value_t::string},
           {"directory", json::value_t::boolean},
           {"multiple", json::value_t::boolean},
           {"canCreateDirectories", json::value_t::boolean},
           {"filters", json::value_t::array}})
    if (!optionalOf(options, key, type)) return wrong(std::string("`") + key + "` has the wrong type");

  ChooserPlan plan;
  plan.save = save;
  if (options.contains("title") && options["title"].is_string()) plan.title = options["title"];
  // For a save both flags keep their default of false, whatever the page sent.
  if (!save) {
    plan.folder = options.contains("directory") && options["directory"] == true;
    plan.multiple = options.contains("multiple") && options["multiple"] == true;
  }
  // Saving may always make the folder to save in.
  plan.createFolders =
      save || (options.contains("canCreateDirectories") && options["canCreateDirectories"] == true);
  if (options.contains("filters") && options["filters"].is_array()) {
    for (const auto& f : options["filters"]) {
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
          !f.contains("extensions") || !f["extensions"].is_array())
        return wrong("each filter needs a `name` and a list of `extensions`");
      ChooserFilter filter{f["name"], {}};
      for (const auto& e : f["extensions"]) {
        if (!e.is_string()) return wrong("a filter's extensions are texts");
        filter.patterns.push_back(extension_pattern(e));
      }
      // A filter that lets nothing through would leave the artist nothing to pick.
      if (!filter.patterns.empty()) plan.filters.push_back(std::move(filter));
    }
  }
  // Choosing folders shows no files to filter.
  if (plan.folder) plan.filters.clear();

  std::string path = options.contains("defaultPath") && options["defaultPath"].is_string()
                         ? options["defaultPath"].get<std::string>()
                         : "";
  if (path.empty()) return plan;
  // An existing folder is opened as it is, with no name proposed and nothing selected.
  if (isFolder(path)) {
    plan.currentFolder = path;
    return plan;
  }
  std::filesystem::path p(path);
  std::string parent = p.parent_path().string(), name = p.filename().string();
  // A bare name such as "Cut.mp4" has an empty parent, which is not looked up; the dialog then
  // starts in GTK's own choice of folder.
  if (!parent.empty() && isFolder(parent)) plan.currentFolder = parent;
  // Saving proposes the name even when its folder is missing. Opening selects the path just when
  // the parent exists and files, not folders, are being chosen.
  if (save)
    plan.currentName = name;
  else if (!plan.currentFolder.empty() && !plan.folder)
    plan.selected = path;
  return plan;
}

json chooser_answer(const ChooserPlan& plan, const std::vector<std::string>& chosen) {
  if (chosen.empty()) return nullptr;
  // With multiple allowed a single choice is still answered as a list of one, so the page can rely
  // on the shape.
  if (plan.multiple) return chosen;
  return chosen.front();
}

}  // namespace tulvo::shell
