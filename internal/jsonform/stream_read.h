// Reading records straight from JSON text: simdjson parses the text, and a
// walk over its parse, typed by the record it fills, sends each value to
// its field, so no DOM of ours is built and freed on the way. This path only takes documents that
// read cleanly; anything it does not accept (broken text, a wrong type, a
// key given twice, a number simdjson does not hold) it gives up to the DOM
// reader, which decides and words the error.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"

namespace tulvo::jsonform::detail {

// Lists and boxes whose fresh records the reader carves (carver.h).
template <class T>
struct IsCarvedList : std::false_type {};
template <Record V>
struct IsCarvedList<SharedList<V>> : std::true_type {};
template <class T>
struct IsCarvedBox : std::false_type {};
template <Record V>
struct IsCarvedBox<Indirect<V>> : std::true_type {};

// Thrown where the stream reader leaves a document to the DOM reader.
struct GiveUp {};

// One value that is not a list or an object.
struct Scalar {
  enum class Kind : uint8_t { null, boolean, integer, whole, fraction, text };
  Kind kind = Kind::null;
  bool flag = false;
  int64_t integer = 0;  // a negative whole number
  uint64_t whole = 0;   // a whole number from 0
  double fraction = 0;  // any other number
  std::string_view text;
};

// The plain values, in line: they are most of what a document holds.
inline void take(const Scalar& e, bool& v) {
  if (e.kind == Scalar::Kind::null) return;
  if (e.kind != Scalar::Kind::boolean) throw GiveUp{};
  v = e.flag;
}

inline void take(const Scalar& e, int64_t& v) {
  switch (e.kind) {
    case Scalar::Kind::null:
      return;
    case Scalar::Kind::whole:
      if (e.whole > static_cast<uint64_t>(kMaxInt)) throw GiveUp{};
      v = static_cast<int64_t>(e.whole);
      return;
    case Scalar::Kind::integer:
      if (e.integer > kMaxInt || e.integer < -kMaxInt) throw GiveUp{};
      v = e.integer;
      return;
    case Scalar::Kind::fraction: {
      double d = e.fraction;
      if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > static_cast<double>(kMaxInt))
        throw GiveUp{};
      v = static_cast<int64_t>(d);
      return;
    }
    default:
      throw GiveUp{};
  }
}

inline void take(const Scalar& e, double& v) {
  switch (e.kind) {
    case Scalar::Kind::null:
      return;
    case Scalar::Kind::whole:
      v = static_cast<double>(e.whole);
      return;
    case Scalar::Kind::integer:
      v = static_cast<double>(e.integer);
      return;
    case Scalar::Kind::fraction:
      if (!std::isfinite(e.fraction)) throw GiveUp{};
      v = e.fraction;
      return;
    default:
      throw GiveUp{};
  }
}

inline void take(const Scalar& e, std::string& v) {
  if (e.kind == Scalar::Kind::null) return;
  if (e.kind != Scalar::Kind::text) throw GiveUp{};
  v.assign(e.text);
}

void take(const Scalar& e, nlohmann::json& v);

// A parsed document as simdjson lays it out (its tape): one word per value,
// its type in the top byte; a number's value in the word after; a text's
// place in the string buffer, which holds its length in four bytes before
// it; a list's or object's the index just past its end, and the count of
// what it holds (saturating) in bits 32 to 55. An object's keys are texts,
// each followed by its value. Walking the words in line beats a call per
// value through simdjson's element API.
struct Tape {
  const uint64_t* words = nullptr;
  const uint8_t* strings = nullptr;
  Carver* carver = nullptr;  // where the read's fresh records are made

  char type(std::size_t i) const { return static_cast<char>(words[i] >> 56); }
  // The index of the next value past the one at i.
  std::size_t after(std::size_t i) const {
    switch (type(i)) {
      case '[':
      case '{':
        return static_cast<uint32_t>(words[i]);
      case 'l':
      case 'u':
      case 'd':
        return i + 2;
      default:
        return i + 1;
    }
  }
  std::size_t count(std::size_t i) const { return (words[i] >> 32) & 0xFFFFFF; }
  std::string_view text(std::size_t i) const {
    const uint8_t* at = strings + (words[i] & 0x00FFFFFFFFFFFFFF);
    uint32_t n;
    std::memcpy(&n, at, sizeof n);
    return {reinterpret_cast<const char*>(at + sizeof n), n};
  }
  // keyWord of a text the tape holds: the string buffer runs well past its
  // last text, so eight bytes can always be loaded.
  static uint64_t firstWord(std::string_view text) {
    uint64_t w;
    std::memcpy(&w, text.data(), sizeof w);
    static_assert(std::endian::native == std::endian::little);
    return text.size() >= 8 ? w : w & ((uint64_t{1} << (8 * text.size())) - 1);
  }
  // simdjson holds whole numbers from 0 that fit int64 as int64; the DOM
  // reader holds them unsigned.
  Scalar scalar(std::size_t i) const {
    switch (type(i)) {
      case 'l': {
        int64_t v = std::bit_cast<int64_t>(words[i + 1]);
        if (v < 0) return {.kind = Scalar::Kind::integer, .integer = v};
        return {.kind = Scalar::Kind::whole, .whole = static_cast<uint64_t>(v)};
      }
      case 'u':
        return {.kind = Scalar::Kind::whole, .whole = words[i + 1]};
      case 'd':
        return {.kind = Scalar::Kind::fraction, .fraction = std::bit_cast<double>(words[i + 1])};
      case '"':
        return {.kind = Scalar::Kind::text, .text = text(i)};
      case 't':
        return {.kind = Scalar::Kind::boolean, .flag = true};
      case 'f':
        return {.kind = Scalar::Kind::boolean, .flag = false};
      default:
        return {};
    }
  }
};

// A plain value: its usual spelling straight from the tape, any other
// through a Scalar.
inline void readPlain(const Tape& t, std::size_t i, std::string& v) {
  if (t.type(i) != '"') return take(t.scalar(i), v);
  // Appended to the emptied string: assign allows for a text inside the
  // string itself, and costs half as much again.
  const std::string_view text = t.text(i);
  v.clear();
  v.append(text.data(), text.size());
}

inline void readPlain(const Tape& t, std::size_t i, BoxedText& v) {
  if (t.type(i) == 'n') return;
  if (t.type(i) != '"') throw GiveUp{};
  v.assign(t.text(i));
}

inline void readPlain(const Tape& t, std::size_t i, int64_t& v) {
  if (t.type(i) != 'l') return take(t.scalar(i), v);
  const int64_t n = std::bit_cast<int64_t>(t.words[i + 1]);
  if (n > kMaxInt || n < -kMaxInt) throw GiveUp{};
  v = n;
}

inline void readPlain(const Tape& t, std::size_t i, double& v) {
  switch (t.type(i)) {
    case 'd': {
      const double d = std::bit_cast<double>(t.words[i + 1]);
      if (!std::isfinite(d)) throw GiveUp{};
      v = d;
      return;
    }
    case 'l':
      v = static_cast<double>(std::bit_cast<int64_t>(t.words[i + 1]));
      return;
    default:
      take(t.scalar(i), v);
  }
}

inline void readPlain(const Tape& t, std::size_t i, bool& v) { take(t.scalar(i), v); }

// The value at i taken whole, as the DOM reader builds it: a key given
// twice keeps the last value.
void gather(const Tape& t, std::size_t i, nlohmann::json& j);

// Whether text parsed, read(tape, root index, target) then running without
// giving up. With spare >= kReadPadding the bytes past the text's end are
// read where they lie (never taken as part of it); otherwise the text is
// copied.
bool readStream(std::string_view text, std::size_t spare,
                void (*read)(const Tape& t, std::size_t i, void* target), void* target);

template <class T>
void readValue(const Tape& t, std::size_t i, T& v);

// A key's first eight bytes as one word (the bytes past a shorter key's
// end zero), so that most keys compare in one step.
constexpr uint64_t keyWord(std::string_view k) {
  uint64_t w = 0;
  for (std::size_t i = 0; i < k.size() && i < 8; ++i)
    w |= uint64_t{static_cast<unsigned char>(k[i])} << (8 * i);
  return w;
}

// Where a key is looked up in a record's field table: its first word and
// length, mixed so that the top bits taken for a bucket depend on both.
constexpr uint64_t keyHash(uint64_t word, std::size_t size) {
  return (word ^ (uint64_t{size} << 59)) * 0x9E3779B97F4A7C15u;
}

using FieldRead = void (*)(const Tape& t, std::size_t i, void* record);

template <Record R>
struct FieldTable {
  static constexpr std::size_t size = std::tuple_size_v<decltype(R::fields())>;
  static_assert(size <= 128, "a record's read marks its fields in two words");
  // More buckets than fields, so a probe always ends at an empty one.
  static constexpr std::size_t buckets = std::bit_ceil(2 * size + 2);
  static constexpr int shift = 64 - std::countr_zero(buckets);
  std::array<std::string_view, size> keys;
  std::array<FieldRead, size> reads;
  std::array<uint64_t, size> words{};
  std::array<uint8_t, buckets> byHash{};  // a field's index + 1; 0 for none

  bool is(std::size_t i, std::string_view key, uint64_t word) const {
    const std::string_view k = keys[i];
    return words[i] == word && k.size() == key.size() &&
           (k.size() <= 8 || std::memcmp(k.data() + 8, key.data() + 8, k.size() - 8) == 0);
  }

  // The field's index, or size when the table does not list the key. A
  // record is written in its fields' order, less those left out, so the
  // few fields after the last one read are looked at before the table.
  std::size_t find(std::string_view key, uint64_t word, std::size_t from) const {
    for (std::size_t i = from; i < size && i < from + 4; ++i)
      if (is(i, key, word)) return i;
    for (std::size_t b = keyHash(word, key.size()) >> shift;; b = (b + 1) & (buckets - 1)) {
      std::size_t i = byHash[b];
      if (i == 0) return size;
      if (is(i - 1, key, word)) return i - 1;
    }
  }
};

template <Record R, std::size_t I>
void readField(const Tape& t, std::size_t i, void* r) {
  constexpr auto member = std::get<I>(R::fields()).member;
  readValue(t, i, static_cast<R*>(r)->*member);
}

template <Record R, std::size_t... I>
constexpr FieldTable<R> makeFieldTable(std::index_sequence<I...>) {
  FieldTable<R> t{{std::string_view(std::get<I>(R::fields()).key)...}, {&readField<R, I>...}};
  for (std::size_t i = 0; i < t.size; ++i) {
    t.words[i] = keyWord(t.keys[i]);
    std::size_t b = keyHash(t.words[i], t.keys[i].size()) >> t.shift;
    while (t.byHash[b] != 0) b = (b + 1) & (t.buckets - 1);
    t.byHash[b] = static_cast<uint8_t>(i + 1);
  }
  return t;
}

template <Record R>
inline constexpr FieldTable<R> kFieldTable =
    makeFieldTable<R>(std::make_index_sequence<FieldTable<R>::size>{});

// The elements of the carved list at i, each carved as Carver::carve<Own>:
// the choice made once for the list, not per element.
template <bool Own, class T>
void readCarved(const Tape& t, std::size_t i, T& v) {
  for (std::size_t j = i + 1; t.type(j) != ']'; j = t.after(j))
    readValue(t, j, v.template emplaceCarved<Own>(*t.carver));
}

// The same rules as read() in record.h, on the parsed value at i.
template <class T>
void readValue(const Tape& t, std::size_t i, T& v) {
  const char type = t.type(i);
  const bool list = type == '[', object = type == '{', null = type == 'n';
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    gather(t, i, v);
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t> ||
                       std::is_same_v<T, double> || std::is_same_v<T, std::string> ||
                       std::is_same_v<T, BoxedText>) {
    if (list || object) throw GiveUp{};  // a list or object where a plain value belongs
    readPlain(t, i, v);
  } else if constexpr (IsCarvedBox<T>::value) {
    if (null)
      v.reset();
    else
      readValue(t, i, v.emplaceCarved(*t.carver));
  } else if constexpr (IsOptional<T>::value || IsIndirect<T>::value) {
    if (null)
      v.reset();
    else
      readValue(t, i, v.emplace());
  } else if constexpr (IsArray<T>::value) {
    if (null) return;
    if (!list) throw GiveUp{};
    v.fill(0);
    std::size_t n = 0;  // past the array's size nothing is read
    for (std::size_t j = i + 1; n < v.size() && t.type(j) != ']'; j = t.after(j))
      readValue(t, j, v[n++]);
  } else if constexpr (IsCarvedList<T>::value) {
    v.clear();
    if (null) return;
    if (!list) throw GiveUp{};
    v.reserve(t.count(i));
    if (Carver::ownsAhead(t.count(i) * sizeof(typename T::value_type)))
      readCarved<true>(t, i, v);
    else
      readCarved<false>(t, i, v);
  } else if constexpr (IsVector<T>::value) {
    v.clear();
    if (null) return;
    if (!list) throw GiveUp{};
    v.reserve(t.count(i));
    for (std::size_t j = i + 1; t.type(j) != ']'; j = t.after(j)) readValue(t, j, v.emplace_back());
  } else if constexpr (IsMap<T>::value) {
    v.clear();
    if (null) return;
    if (!object) throw GiveUp{};
    for (std::size_t j = i + 1; t.type(j) != '}'; j = t.after(j + 1)) {
      // Written in ascending order, so each key is placed past the last
      // with one compare; a key given twice adds nothing.
      const std::size_t had = v.size();
      auto it = v.emplace_hint(v.end(), std::piecewise_construct, std::forward_as_tuple(t.text(j)),
                               std::tuple<>());
      if (v.size() == had) throw GiveUp{};
      readValue(t, j + 1, it->second);
    }
  } else {
    static_assert(Record<T>, "no JSON form for this type");
    if (null) return;
    if (!object) throw GiveUp{};
    const auto& table = kFieldTable<T>;
    uint64_t seen[2] = {};  // the fields read so far
    std::size_t next = 0;   // the field after the last one read
    if constexpr (KeepsUnknownKeys<T>) (v.*(T::unknownKeys())).clear();
    for (std::size_t j = i + 1; t.type(j) != '}'; j = t.after(j + 1)) {
      const std::string_view key = t.text(j);
      if (std::size_t f = table.find(key, t.firstWord(key), next); f < table.size) {
        const uint64_t bit = uint64_t{1} << (f % 64);
        if (seen[f / 64] & bit) throw GiveUp{};  // the DOM keeps only the last
        seen[f / 64] |= bit;
        next = f + 1;
        table.reads[f](t, j + 1, &v);
      } else if constexpr (KeepsUnknownKeys<T>) {
        UnknownKeys& kept = v.*(T::unknownKeys());
        gather(t, j + 1, kept.insert_or_assign(std::string(key), nlohmann::json()).first->second);
      }
    }
  }
}

template <class T>
bool readStream(std::string_view text, std::size_t spare, T& v) {
  return readStream(
      text, spare,
      [](const Tape& t, std::size_t i, void* target) { readValue(t, i, *static_cast<T*>(target)); },
      &v);
}

}  // namespace tulvo::jsonform::detail
