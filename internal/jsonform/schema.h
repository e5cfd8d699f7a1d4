// The shape of records' JSON form, read from their field tables: for each
// record its keys in the order they are written, each with its JSON type and
// whether it is left out when empty. Anything that restates the records
// elsewhere (the page's types, checks of written JSON) is drawn from this.
//
// A type is one of "boolean", "integer", "number", "string", "any",
// {"list": T} (with "size": N for a fixed-length array), {"map": T} (text
// keys), {"nullable": T} and {"record": "Name"}. A record is named by its
// C++ type without the namespace. An omitEmpty field that holds an optional
// is left out rather than written as null, so its type is the value's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"

namespace tulvo::jsonform {

struct FieldShape {
  std::string key;
  nlohmann::json type;
  bool omit_empty = false;

  bool operator==(const FieldShape&) const = default;
  static constexpr auto fields() {
    return std::tuple{field("key", &FieldShape::key), field("type", &FieldShape::type),
                      omitEmpty("omit_empty", &FieldShape::omit_empty)};
  }
};

struct RecordShape {
  std::string name;
  std::vector<FieldShape> fields_;  // "fields" in JSON

  bool operator==(const RecordShape&) const = default;
  static constexpr auto fields() {
    return std::tuple{field("name", &RecordShape::name), field("fields", &RecordShape::fields_)};
  }
};

struct Schema {
  // Every record reachable from the roots, each once, in the order first met.
  std::vector<RecordShape> records;

  const RecordShape* find(std::string_view name) const {
    for (const RecordShape& r : records)
      if (r.name == name) return &r;
    return nullptr;
  }

  static constexpr auto fields() { return std::tuple{field("records", &Schema::records)}; }
};

namespace detail {

// The type's name as the compiler spells it in this function's signature,
// e.g. "... [with T = tulvo::engine::Clip; ...]" or "... [T = tulvo::engine::Clip]".
template <class T>
constexpr std::string_view spelledName() {
  std::string_view s = __PRETTY_FUNCTION__;
  s.remove_prefix(s.find("T = ") + 4);
  return s.substr(0, s.find_first_of(";]"));
}

template <class T>
std::string recordName() {
  std::string_view s = spelledName<T>();
  if (auto colons = s.rfind("::"); colons != s.npos) s.remove_prefix(colons + 2);
  return std::string(s);
}

class SchemaWalker {
 public:
  template <Record R>
  void add() {
    const std::string name = recordName<R>();
    if (std::find(seen_.begin(), seen_.end(), &typeTag<R>) != seen_.end()) return;
    if (schema_.find(name)) throw std::logic_error("two record types are both named " + name);
    seen_.push_back(&typeTag<R>);
    // Placed before its fields are walked, so a record holding itself ends.
    const std::size_t at = schema_.records.size();
    schema_.records.push_back({name, {}});
    std::vector<FieldShape> shapes;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& fd) {
            using M = std::remove_cvref_t<decltype(std::declval<R&>().*(fd.member))>;
            nlohmann::json type = typeOf<M>();
            bool omit = fd.omit == Omit::empty;
            if (omit && type.is_object() && type.contains("nullable")) type = type["nullable"];
            shapes.push_back({fd.key, std::move(type), omit});
          };
          (one(f), ...);
        },
        R::fields());
    schema_.records[at].fields_ = std::move(shapes);
  }

  Schema take() { return std::move(schema_); }

 private:
  template <class T>
  static inline const char typeTag = 0;

  template <class T>
  nlohmann::json typeOf() {
    if constexpr (std::is_same_v<T, bool>) {
      return "boolean";
    } else if constexpr (std::is_integral_v<T>) {
      return "integer";
    } else if constexpr (std::is_floating_point_v<T>) {
      return "number";
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, BoxedText>) {
      return "string";
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
      return "any";
    } else if constexpr (IsArray<T>::value) {
      return {{"list", typeOf<typename T::value_type>()}, {"size", std::tuple_size_v<T>}};
    } else if constexpr (IsVector<T>::value) {
      return {{"list", typeOf<typename T::value_type>()}};
    } else if constexpr (IsOptional<T>::value) {
      return {{"nullable", typeOf<typename T::value_type>()}};
    } else if constexpr (IsIndirect<T>::value) {
      return {{"nullable", typeOf<std::remove_cvref_t<decltype(*std::declval<T&>())>>()}};
    } else if constexpr (IsMap<T>::value) {
      return {{"map", typeOf<typename T::mapped_type>()}};
    } else {
      static_assert(Record<T>, "no JSON form for this type");
      add<T>();
      return {{"record", recordName<T>()}};
    }
  }

  Schema schema_;
  std::vector<const char*> seen_;
};

}  // namespace detail

// The schema of the roots and the records they hold. Throws
// std::logic_error when two different record types share a name.
template <Record... Roots>
Schema schemaOf() {
  detail::SchemaWalker w;
  (w.add<Roots>(), ...);
  return w.take();
}

}  // namespace tulvo::jsonform
