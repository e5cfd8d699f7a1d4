// Records with a JSON form. A record lists its fields once, in the order
// they are written, with a static fields() function:
//
//   struct Marker {
//     std::string id;
//     int64_t len = 0;
//     static constexpr auto fields() {
//       using namespace tulvo::jsonform;
//       return std::tuple{field("id", &Marker::id), omitEmpty("len", &Marker::len)};
//     }
//   };
//
// and gets toJSON/fromJSON for free. Member types may be bool, int64_t,
// double, std::string, BoxedText (as a text, like std::string),
// nlohmann::json (any value), std::array of double or int64_t, std::vector,
// SharedList and BoxedList (as lists, like std::vector), std::optional,
// Indirect, std::map<std::string, V> and records. Records that are only written may
// also hold float (written in its shortest 32-bit form), the other integer
// types and std::array of any of these.
//
// Writing: fields in the listed order; an omitEmpty field is left out when it
// is 0, "", false, an empty list or map, an absent optional or box, null, or
// an array of zeros. Map keys come out in ascending byte order.
// Reading: unknown keys are ignored (or kept, see UnknownKeys), a missing key or null leaves the
// field as it is (null empties a list or map and clears an optional), numbers read as doubles
// whatever their spelling, and whole-number fields refuse fractions and anything beyond +-kMaxInt.
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/jsonform/boxed_list.h"
#include "internal/jsonform/boxed_text.h"
#include "internal/jsonform/indirect.h"
#include "internal/jsonform/shared_list.h"
#include "internal/jsonform/writer.h"

namespace tulvo::jsonform {

// Whole numbers read from outside stay within this bound, so the frame
// arithmetic done on them cannot overflow.
inline constexpr int64_t kMaxInt = int64_t{1} << 40;

enum class Omit : uint8_t { never, empty };

template <class R, class M>
struct Field {
  const char* key;
  M R::*member;
  Omit omit;
};

template <class R, class M>
constexpr Field<R, M> field(const char* key, M R::*member) {
  return {key, member, Omit::never};
}
template <class R, class M>
constexpr Field<R, M> omitEmpty(const char* key, M R::*member) {
  return {key, member, Omit::empty};
}

template <class T>
concept Record = requires {
  T::fields();
};

// The keys of a record's JSON that its field table does not list, as they
// were read. A record that names a member of this type,
//
//   static constexpr auto unknownKeys() { return &Project::unknown; }
//
// keeps them: reading gathers them there, and writing puts them back after
// the record's own keys, in ascending order. So a file that a newer
// version wrote keeps what only that version knows when an older one
// writes it again.
using UnknownKeys = std::map<std::string, nlohmann::json>;

template <class T>
concept KeepsUnknownKeys = Record<T> && requires {
  { T::unknownKeys() } -> std::same_as<UnknownKeys T::*>;
};

// Whether the record's field table lists the key.
template <Record R>
bool listed(std::string_view key) {
  return std::apply([&](const auto&... f) { return ((key == f.key) || ...); }, R::fields());
}

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class V, class A>
struct IsVector<std::vector<V, A>> : std::true_type {};
// Read and written exactly as a std::vector of its elements, through
// clear, reserve, emplace_back, size and const iteration.
template <class V>
struct IsVector<SharedList<V>> : std::true_type {};
template <class V>
struct IsVector<BoxedList<V>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class V>
struct IsOptional<std::optional<V>> : std::true_type {};
template <class T>
struct IsIndirect : std::false_type {};
template <class V>
struct IsIndirect<Indirect<V>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class V, class C, class A>
struct IsMap<std::map<std::string, V, C, A>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <std::size_t N>
struct IsArray<std::array<double, N>> : std::true_type {};
template <std::size_t N>
struct IsArray<std::array<int64_t, N>> : std::true_type {};
// Fixed arrays of any number type, which records only write.
template <class T>
struct IsFixedArray : std::false_type {};
template <class V, std::size_t N>
struct IsFixedArray<std::array<V, N>> : std::true_type {};

// Where in the document a value is, kept on the stack and only turned into
// text when reading fails.
struct Where {
  const Where* up = nullptr;
  const char* key = nullptr;  // a member, or
  std::size_t index = 0;      // an element when key is null
  std::string text() const;
};

[[noreturn]] void fail(const Where* at, const std::string& msg);
void readInt(const nlohmann::json& j, int64_t& v, const Where* at);
void readNumber(const nlohmann::json& j, double& v, const Where* at);
void readBool(const nlohmann::json& j, bool& v, const Where* at);
void readString(const nlohmann::json& j, std::string& v, const Where* at);
[[noreturn]] void wrongType(const nlohmann::json& j, const char* want, const Where* at);

}  // namespace detail

template <class T>
bool isEmpty(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == 0;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, BoxedText>) {
    return v.empty();
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return v.is_null();
  } else if constexpr (detail::IsFixedArray<T>::value) {
    for (const auto& d : v)
      if (d != 0) return false;
    return true;
  } else if constexpr (detail::IsVector<T>::value || detail::IsMap<T>::value) {
    return v.empty();
  } else if constexpr (detail::IsOptional<T>::value || detail::IsIndirect<T>::value) {
    return !v.has_value();
  } else {
    static_assert(Record<T>, "no JSON form for this type");
    return false;  // a record held by value is always written
  }
}

template <class T>
void write(Writer& w, const T& v);

// Writes the record as write does, each field's value through put(w, value),
// so that a caller can write some of its members its own way.
template <Record R, class Put>
void writeRecordWith(Writer& w, const R& r, Put&& put) {
  w.beginObject();
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          const auto& m = r.*(fd.member);
          if (fd.omit == Omit::empty && isEmpty(m)) return;
          w.key(fd.key);
          put(w, m);
        };
        (one(f), ...);
      },
      R::fields());
  if constexpr (KeepsUnknownKeys<R>) {
    for (const auto& [k, v] : r.*(R::unknownKeys())) {
      if (listed<R>(k)) continue;  // the record's own value is the one written
      w.key(k);
      w.any(v);
    }
  }
  w.endObject();
}

template <Record R>
void writeRecord(Writer& w, const R& r) {
  writeRecordWith(w, r, [](Writer& out, const auto& m) { write(out, m); });
}

template <class T>
void write(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) {
    w.unsignedInteger(v);
  } else if constexpr (std::is_integral_v<T>) {
    w.integer(static_cast<int64_t>(v));
  } else if constexpr (std::is_same_v<T, float>) {
    w.float32(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    w.number(v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, BoxedText>) {
    w.string(v);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    w.any(v);
  } else if constexpr (detail::IsFixedArray<T>::value || detail::IsVector<T>::value) {
    w.beginArray();
    for (const auto& e : v) write(w, e);
    w.endArray();
  } else if constexpr (detail::IsOptional<T>::value || detail::IsIndirect<T>::value) {
    if (v.has_value())
      write(w, *v);
    else
      w.null();
  } else if constexpr (detail::IsMap<T>::value) {
    w.beginObject();
    for (const auto& [k, e] : v) {
      w.key(k);
      write(w, e);
    }
    w.endObject();
  } else {
    static_assert(Record<T>, "no JSON form for this type");
    writeRecord(w, v);
  }
}

template <class T>
void read(const nlohmann::json& j, T& v, const detail::Where* at);

template <Record R>
void readRecord(const nlohmann::json& j, R& r, const detail::Where* at) {
  if (j.is_null()) return;
  if (!j.is_object()) detail::wrongType(j, "an object", at);
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          auto it = j.find(fd.key);
          if (it == j.end()) return;
          detail::Where here{at, fd.key, 0};
          read(*it, r.*(fd.member), &here);
        };
        (one(f), ...);
      },
      R::fields());
  if constexpr (KeepsUnknownKeys<R>) {
    UnknownKeys& kept = r.*(R::unknownKeys());
    kept.clear();
    for (const auto& [k, v] : j.items())
      if (!listed<R>(k)) kept.emplace(k, v);
  }
}

template <class T>
void read(const nlohmann::json& j, T& v, const detail::Where* at) {
  if constexpr (std::is_same_v<T, bool>) {
    detail::readBool(j, v, at);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    detail::readInt(j, v, at);
  } else if constexpr (std::is_same_v<T, double>) {
    detail::readNumber(j, v, at);
  } else if constexpr (std::is_same_v<T, std::string>) {
    detail::readString(j, v, at);
  } else if constexpr (std::is_same_v<T, BoxedText>) {
    if (j.is_null()) return;
    if (!j.is_string()) detail::wrongType(j, "a text", at);
    v.assign(j.get_ref<const std::string&>());
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    v = j;
  } else if constexpr (detail::IsArray<T>::value) {
    if (j.is_null()) return;
    if (!j.is_array()) detail::wrongType(j, "a list", at);
    v.fill(0);
    for (std::size_t i = 0; i < v.size() && i < j.size(); ++i) {
      detail::Where here{at, nullptr, i};
      read(j[i], v[i], &here);
    }
  } else if constexpr (detail::IsVector<T>::value) {
    v.clear();
    if (j.is_null()) return;
    if (!j.is_array()) detail::wrongType(j, "a list", at);
    v.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      detail::Where here{at, nullptr, i};
      read(j[i], v.emplace_back(), &here);
    }
  } else if constexpr (detail::IsOptional<T>::value || detail::IsIndirect<T>::value) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    read(j, v.emplace(), at);
  } else if constexpr (detail::IsMap<T>::value) {
    v.clear();
    if (j.is_null()) return;
    if (!j.is_object()) detail::wrongType(j, "an object", at);
    for (const auto& [k, e] : j.items()) {
      detail::Where here{at, k.c_str(), 0};
      read(e, v[k], &here);
    }
  } else {
    static_assert(Record<T>, "no JSON form for this type");
    readRecord(j, v, at);
  }
}

// Appends the compact JSON of v.
template <class T>
void appendJSON(std::string& out, const T& v) {
  Writer w(out);
  write(w, v);
}

template <class T>
std::string toJSON(const T& v) {
  std::string out;
  appendJSON(out, v);
  return out;
}

// Parses JSON text. Refuses nesting deeper than kMaxDepth (which would
// exhaust the stack) before parsing.
inline constexpr int kMaxDepth = 512;
errs::Result<nlohmann::json> parse(std::string_view text);

// Fills v from a parsed value; on failure v may be partly filled.
template <class T>
errs::Status fromValue(const nlohmann::json& j, T& v);

// How many bytes past the end of a text the reader may look at (never
// taking them as part of it). A text held with that many to spare is read
// where it lies; any other is copied first.
inline constexpr std::size_t kReadPadding = 64;

namespace detail {
template <class T>
bool readStream(std::string_view text, std::size_t spare, T& v);

template <class T>
errs::Status fromText(std::string_view text, std::size_t spare, T& v) {
  // The stream reader fills a copy (cheap for the fresh records read from
  // files), so that a document it gives up on reaches the DOM reader with
  // v as it was.
  T staged = v;
  if (readStream(text, spare, staged)) {
    v = std::move(staged);
    return {};
  }
  auto j = parse(text);
  if (!j) return j.error();
  return fromValue(*j, v);
}
}  // namespace detail

// Fills v from JSON text; on failure v may be partly filled.
template <class T>
errs::Status fromJSON(std::string_view text, T& v) {
  return detail::fromText(text, 0, v);
}

// The same for the bytes of a file read with kReadPadding bytes to spare
// (safefile::Read's spare): read without a copy while the string's
// capacity still holds them.
template <class T>
errs::Status fromPaddedJSON(const std::string& bytes, T& v) {
  return detail::fromText(bytes, bytes.capacity() - bytes.size(), v);
}

namespace detail {
// The reader's failures travel as this exception inside fromValue only.
struct ReadFailure {
  std::string msg;
};
}  // namespace detail

template <class T>
errs::Status fromValue(const nlohmann::json& j, T& v) {
  try {
    read(j, v, nullptr);
  } catch (const detail::ReadFailure& f) {
    return errs::Error(f.msg);
  }
  return {};
}

}  // namespace tulvo::jsonform

// The stream reader fromJSON uses.
#include "internal/jsonform/stream_read.h"  // IWYU pragma: export
