// Compositions on disk and the embedded starters: what a composition's
// pages declare and read, the starters' records, their posters, and the
// library and font files a composition may name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::motion {

// One starter, as its template.json describes it and its page declares.
struct Template {
  std::string name;  // always the starter's folder name
  std::string title;
  std::string about;
  double duration = 0;
  std::vector<std::string> inputs;
  std::vector<std::string> tags;
  nlohmann::json params;  // the page's params block; null when it has none
  std::vector<std::string> order;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{
        field("name", &Template::name),         field("title", &Template::title),
        field("about", &Template::about),       field("duration", &Template::duration),
        omitEmpty("inputs", &Template::inputs), omitEmpty("tags", &Template::tags),
        omitEmpty("params", &Template::params), omitEmpty("order", &Template::order)};
  }
};

// One file of a composition.
struct File {
  std::string path;  // under the composition folder, '/' separated
  int64_t size = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("path", &File::path), field("size", &File::size)};
  }
};

// A name is one folder name directly inside the Motion folder: empty, "."
// and "..", and names holding a separator, name none.
bool CompositionName(std::string_view name);

// {project}/Motion/{name}, for a name CompositionName accepts.
std::string CompositionDir(const std::string& project, const std::string& name);

// Every starter with a readable template.json, sorted by name; built
// afresh at each call.
std::vector<Template> Templates();

// The page's params block as a JSON object, nothing when it has none, or
// the error when the block is not a JSON object.
errs::Result<std::optional<nlohmann::json>> Schema(std::string_view page);

// The params block's top-level names in the order they stand (a parsed
// object loses it), repeats included; as many as read before a fault.
std::vector<std::string> Order(std::string_view page);

// The starter's poster.jpg; not found for any other name.
errs::Result<std::string_view> Poster(std::string_view starter);

// The font file names a composition may name under fonts/: the embedded
// title faces, then the set's own web fonts.
std::vector<std::string> Faces();

// The library file names a composition may name under lib/.
std::vector<std::string> Libraries();

// The input names the composition's pages and scripts read, each once, in
// the order the walk finds them. Never fails.
std::vector<std::string> Inputs(const std::string& dir);

// The composition's files with their sizes, and the walk's first error.
errs::Result<std::vector<File>> Files(const std::string& project, const std::string& name);

}  // namespace tulvo::motion
