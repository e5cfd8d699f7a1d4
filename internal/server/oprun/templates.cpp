/*
 * Finds, decodes and lists templates, and reads or writes one field of a clip by a dotted path.
 * Project templates and built-in ones go through the same decoding and end up in one list, project
 * first, which both the lookup by name and template.list use. The field functions work on the
 * clip's JSON form, so a path uses the JSON key names.
 */
#include "internal/server/oprun/templates.h"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "internal/safefile/entries.h"
#include "internal/safefile/read.h"
#include "internal/server/oprun/template_apply.h"
#include "internal/server/oprun/template_save.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Text that does not parse and a template without a name both count as no template.
std::optional<MotionTemplate> decode(std::string_view text) {
  MotionTemplate t;
  if (!jsonform::fromJSON(text, t) || t.name.empty()) return std::nullopt;
  return t;
}

// Always returns at least one part, even for an empty path, so FieldSet can use parts.back().
// "title.text" gives "title" and "text".
std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t dot = path.find('.', from);
    parts.emplace_back(path.substr(from, dot - from));
    if (dot == std::string_view::npos) return parts;
    from = dot + 1;
  }
}

// An effect is addressed by its kind, not its place in the array: "fx.grain.amount" is the amount
// of the grain effect. Other paths are walked key by key.
bool fxPath(const std::vector<std::string>& parts) { return parts.size() == 3 && parts[0] == "fx"; }

}  // namespace

std::string templatesDir(const server::Server& s) {
  return (fs::path(s.Dir()) / "Templates").string();
}

std::optional<MotionTemplate> readTemplate(const std::string& path) {
  auto bytes = safefile::Read(path, safefile::kSettingsLimit);
  if (!bytes) return std::nullopt;
  return decode(*bytes);
}

std::string templateText(const MotionTemplate& t) {
  // Parsed back keeping the record's key order, for the indent alone.
  return nlohmann::ordered_json::parse(jsonform::toJSON(t)).dump(1) + "\n";
}

std::vector<MotionTemplate> templates(const server::Server& s) {
  std::vector<MotionTemplate> all;
  std::error_code ec;
  for (const fs::directory_entry& entry : safefile::SortedEntries(templatesDir(s), ec)) {
    auto t = readTemplate((entry.path() / "template.json").string());
    // A stray file or a folder without a readable template.json is skipped, so one bad entry does
    // not hide the rest.
    if (!t) continue;
    // Taken from the disk, since the folder's name may differ from the name inside template.json.
    t->folder = entry.path().filename().string();
    all.push_back(std::move(*t));
  }
  for (const auto& [name, text] : builtInTemplateFiles()) {
    auto t = decode(text);
    if (!t) continue;
    t->built_in = true;
    all.push_back(std::move(*t));
  }
  return all;
}

errs::Result<MotionTemplate> templateOf(const server::Server& s, std::string_view name) {
  std::vector<MotionTemplate> all = templates(s);
  const std::string want = textfmt::Lower(name);
  std::vector<std::string> names;
  for (MotionTemplate& t : all) {
    // The project's templates come first in the list, so one of them hides a built-in of the same
    // name. The names gathered on the way serve only the error text.
    if (textfmt::Lower(t.name) == want) return std::move(t);
    names.push_back(t.name);
  }
  return errs::Error(
      errs::Kind::notFound,
      fmt::format("no template {}: there are {}", textfmt::Quote(name), fmt::join(names, ", ")));
}

json clipMap(const engine::Clip& c) { return json::parse(jsonform::toJSON(c)); }

std::string plainValue(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Has three outcomes: the value, none when only the last key is missing, and an error when
// something before it is missing.
errs::Result<std::optional<json>> FieldGet(const engine::Clip* c, std::string_view path) {
  if (!c) return errs::Error(errs::Kind::notFound, "no such clip");
  const json m = clipMap(*c);
  const std::vector<std::string> parts = split(path);
  if (fxPath(parts)) {
    if (auto fx = m.find("fx"); fx != m.end() && fx->is_array())
      for (const json& e : *fx)
        if (e.is_object() && e.value("kind", "") == parts[1]) {
          auto v = e.find(parts[2]);
          if (v == e.end()) return std::optional<json>{};
          return std::optional<json>{*v};
        }
    return errs::Error(errs::Kind::notFound, fmt::format("{} has no {} effect", c->id, parts[1]));
  }
  const json* at = &m;
  for (const std::string& part : parts) {
    // A missing key only fails when another part follows it. On a clip without a title, "title"
    // alone gives none, but "title.text" stops here at its second part.
    if (!at || !at->is_object())
      return errs::Error(errs::Kind::notFound, fmt::format("{} has no {}", c->id, path));
    auto it = at->find(part);
    at = it == at->end() ? nullptr : &*it;
  }
  if (!at) return std::optional<json>{};
  return std::optional<json>{*at};
}

// Edits a JSON copy and turns the whole of it back into a clip. c is assigned only after that
// succeeds, which is what leaves it untouched on failure.
errs::Status FieldSet(engine::Clip& c, std::string_view path, const json& value) {
  json m = clipMap(c);
  const std::vector<std::string> parts = split(path);
  if (fxPath(parts)) {
    bool found = false;
    if (auto fx = m.find("fx"); fx != m.end() && fx->is_array())
      for (json& e : *fx)
        if (e.is_object() && e.value("kind", "") == parts[1]) {
          // No break here: all effects of the kind get the value.
          e[parts[2]] = value;
          found = true;
        }
    if (!found)
      return errs::Error(errs::Kind::notFound, fmt::format("{} has no {} effect", c.id, parts[1]));
  } else {
    json* at = &m;
    // Steps to the parent of the last key and creates missing objects on the way, so
    // "motion.params.title" works on a motion without params. A path of one part skips the loop.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      json& next = (*at)[parts[i]];
      if (!next.is_object()) next = json::object();
      at = &next;
    }
    (*at)[parts.back()] = value;
  }
  // A value of the wrong type shows up here, such as a text given for len.
  engine::Clip back;
  if (auto st = jsonform::fromValue(m, back); !st)
    return errs::Error(errs::Kind::invalid, fmt::format("{} can't take {}: {}", path,
                                                        plainValue(value), st.error().message()));
  c = std::move(back);
  return {};
}

errs::Result<server::OpOut> runTemplateList(server::OpCall& c) {
  json list = json::array();
  for (const MotionTemplate& t : templates(c.Srv)) {
    json row = {{"name", t.name}, {"title", t.title}, {"about", t.about}};
    // Rounded to two decimals, with a rate below 1 counted as 1: 100 frames at 30 give 3.33, and
    // 90 at rate 0 give 90.
    row["seconds"] = std::round(double(t.len) / std::max(t.fps, 1.0) * 100) / 100;
    row["clips"] = t.items.size();
    // Where its clips go, at its own rate, so a caller can find them room.
    row["fps"] = t.fps;
    json places = json::array();
    for (const engine::Clip& item : t.items)
      places.push_back({{"track", item.track}, {"at", item.at}, {"len", item.len}});
    row["places"] = std::move(places);
    json slots = json::array();
    for (const Slot& s : t.slots) {
      json slot = {{"name", s.name}, {"type", s.type}};
      if (!s.label.empty()) slot["label"] = s.label;
      if (!s.default_.is_null()) slot["default"] = s.default_;
      slots.push_back(std::move(slot));
    }
    row["slots"] = std::move(slots);
    row["built_in"] = t.built_in;
    if (!t.genre.empty()) row["genre"] = t.genre;
    if (!t.aspect.empty()) row["aspect"] = t.aspect;
    // The poster is the starter of the first motion clip that has a non-empty one; without any,
    // the key is left out.
    for (const engine::Clip& item : t.items) {
      if (!item.motion) continue;
      auto starter = t.starters.find(item.motion->name);
      if (starter == t.starters.end() || starter->second.empty()) continue;
      row["poster"] = starter->second;
      break;
    }
    list.push_back(std::move(row));
  }
  server::OpOut out;
  out.Result = {{"templates", std::move(list)}};
  return out;
}

// The std::less<> comparator lets a runner be looked up by a string_view without building a
// string.
std::map<std::string, server::OpRunner, std::less<>> TemplateRunners() {
  return {{"template.save", runTemplateSave},
          {"template.apply", runTemplateApply},
          {"template.list", runTemplateList}};
}

}  // namespace tulvo::oprun
