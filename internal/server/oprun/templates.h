// Motion templates: sections of a timeline kept with slots to fill again,
// the project's in its Templates folder and the built-in ones; how they are
// found and listed, and the field paths through which a slot reads and
// writes a clip.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// Where a slot's value goes: a field path of one item.
struct SlotTarget {
  std::string item;
  std::string field;
  static constexpr auto fields() {
    return std::tuple{jsonform::field("item", &SlotTarget::item),
                      jsonform::field("field", &SlotTarget::field)};
  }
};

// What can be given again when a template is laid down.
struct Slot {
  std::string name;
  std::string type;  // media, text, color or number
  std::string label;
  nlohmann::json default_;  // null: none
  std::vector<SlotTarget> targets;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("name", &Slot::name), field("type", &Slot::type),
                      omitEmpty("label", &Slot::label), omitEmpty("default", &Slot::default_),
                      field("targets", &Slot::targets)};
  }
};

struct MotionTemplate {
  std::string name;
  std::string title;
  std::string about;
  std::string genre;
  std::string aspect;
  double fps = 0;
  int64_t len = 0;
  std::vector<engine::Clip> items;  // at counts from the template's start
  std::vector<Slot> slots;
  std::map<std::string, std::string> starters;  // composition → built-in starter
  std::vector<std::string> bundled;             // compositions in the folder's Motion
  std::string saved;
  bool built_in = false;
  // The folder under Templates it was read from; empty for a built-in one.
  // Never written: a renamed folder keeps its compositions.
  std::string folder;
  static constexpr auto fields() {
    using namespace jsonform;
    using T = MotionTemplate;
    return std::tuple{field("name", &T::name),
                      omitEmpty("title", &T::title),
                      omitEmpty("about", &T::about),
                      omitEmpty("genre", &T::genre),
                      omitEmpty("aspect", &T::aspect),
                      field("fps", &T::fps),
                      field("len", &T::len),
                      field("items", &T::items),
                      field("slots", &T::slots),
                      omitEmpty("starters", &T::starters),
                      omitEmpty("bundled", &T::bundled),
                      omitEmpty("saved", &T::saved),
                      omitEmpty("built_in", &T::built_in)};
  }
};

// The project's Templates folder.
std::string templatesDir(const server::Server& s);

// One template.json; none when it is missing or holds no template.
std::optional<MotionTemplate> readTemplate(const std::string& path);

// The template's JSON as template.json holds it: one space of indent.
std::string templateText(const MotionTemplate& t);

// The project's templates by folder name, then the built-in ones.
std::vector<MotionTemplate> templates(const server::Server& s);

// The first template whose name is the asked one, ignoring case.
errs::Result<MotionTemplate> templateOf(const server::Server& s, std::string_view name);

// The built-in templates' files: name → template.json text, in name order.
const std::vector<std::pair<std::string, std::string>>& builtInTemplateFiles();

// The clip as a generic JSON object: fields left out when empty are absent.
nlohmann::json clipMap(const engine::Clip& c);

// The value at the path ("title.text", "motion.params.x", "fx.grain.amount"),
// none when its last key is missing.
errs::Result<std::optional<nlohmann::json>> FieldGet(const engine::Clip* c, std::string_view path);

// Sets the path's value; a value the clip cannot take leaves it as it was.
errs::Status FieldSet(engine::Clip& c, std::string_view path, const nlohmann::json& value);

// A value as an error message prints it: a text as it is, anything else as
// JSON.
std::string plainValue(const nlohmann::json& v);

// template.list.
errs::Result<server::OpOut> runTemplateList(server::OpCall& c);

// template.save, template.apply and template.list.
std::map<std::string, server::OpRunner, std::less<>> TemplateRunners();

}  // namespace tulvo::oprun
