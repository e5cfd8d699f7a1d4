// Reading records straight from JSON text: simdjson parses the text, and a
// walk over its parse sends each value to the field it fills, so no DOM of
// ours is built and freed on the way. This path only takes documents that
// read cleanly; anything it does not accept (broken text, a wrong type, a
// key given twice, a number simdjson does not hold) it gives up to the DOM
// reader, which decides and words the error.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"

namespace tulvo::jsonform::detail {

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

struct Frame;

// Where the next value goes: a value of a known type, behind the type's
// handlers.
struct SlotOps {
  void (*scalar)(void* target, const Scalar& e);
  // Readies the frame for a list's or object's contents (size: a list's
  // length, for reserving); or leaves its ops null, to skip the value or,
  // with gather set, to take it whole.
  void (*open)(void* target, bool object, std::size_t size, Frame& f);
};
struct Slot {
  void* target = nullptr;
  const SlotOps* ops = nullptr;
};

// A list or object being read, kept on the stack of the walk over it.
struct FrameOps {
  Slot (*key)(Frame& f, std::string_view key);  // objects
  Slot (*element)(Frame& f);                    // lists
};
struct Frame {
  const FrameOps* ops = nullptr;
  void* target = nullptr;
  nlohmann::json* gather = nullptr;
  std::size_t count = 0;  // a list's elements so far
  uint64_t seen[2] = {};  // a record's fields read so far
};

// Whether text read cleanly into the root; false leaves the root partly
// filled. With spare >= kReadPadding the bytes past the text's end are read
// where they lie (never taken as part of it); otherwise the text is copied.
bool readStream(std::string_view text, std::size_t spare, Slot root);

extern const SlotOps kSkipSlot;

template <class T>
void scalarInto(void* target, const Scalar& e);
template <class T>
void openInto(void* target, bool object, std::size_t size, Frame& f);

template <class T>
inline constexpr SlotOps kSlotOps{&scalarInto<T>, &openInto<T>};

template <class T>
Slot slotFor(T& v) {
  return {&v, &kSlotOps<T>};
}

// Keys are short: comparing them in line beats a call to memcmp.
inline bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Where a key is looked up in a record's field table: its length and its
// first and last letters, which tell a record's keys apart, mixed so that
// the top bits taken for a bucket depend on all three.
constexpr uint64_t keyHash(std::string_view k) {
  uint64_t x = k.size();
  if (!k.empty())
    x |= uint64_t{static_cast<unsigned char>(k.front())} << 8 |
         uint64_t{static_cast<unsigned char>(k.back())} << 16;
  return x * 0x9E3779B97F4A7C15u;
}

template <Record R>
struct FieldTable {
  static constexpr std::size_t size = std::tuple_size_v<decltype(R::fields())>;
  static_assert(size <= 128, "a record's read marks its fields in two words");
  // More buckets than fields, so a probe always ends at an empty one.
  static constexpr std::size_t buckets = std::bit_ceil(2 * size + 2);
  static constexpr int shift = 64 - std::countr_zero(buckets);
  std::array<std::string_view, size> keys;
  std::array<Slot (*)(void*), size> slots;
  std::array<uint8_t, buckets> byHash{};  // a field's index + 1; 0 for none

  // The field's index, or size when the table does not list the key.
  std::size_t find(std::string_view key) const {
    for (std::size_t b = keyHash(key) >> shift;; b = (b + 1) & (buckets - 1)) {
      std::size_t i = byHash[b];
      if (i == 0) return size;
      if (sameKey(keys[i - 1], key)) return i - 1;
    }
  }
};

template <Record R, std::size_t I>
Slot fieldSlot(void* r) {
  constexpr auto member = std::get<I>(R::fields()).member;
  return slotFor(static_cast<R*>(r)->*member);
}

template <Record R, std::size_t... I>
constexpr FieldTable<R> makeFieldTable(std::index_sequence<I...>) {
  FieldTable<R> t{{std::string_view(std::get<I>(R::fields()).key)...}, {&fieldSlot<R, I>...}};
  for (std::size_t i = 0; i < t.size; ++i) {
    std::size_t b = keyHash(t.keys[i]) >> t.shift;
    while (t.byHash[b] != 0) b = (b + 1) & (t.buckets - 1);
    t.byHash[b] = static_cast<uint8_t>(i + 1);
  }
  return t;
}

template <Record R>
inline constexpr FieldTable<R> kFieldTable =
    makeFieldTable<R>(std::make_index_sequence<FieldTable<R>::size>{});

template <Record R>
Slot recordKey(Frame& f, std::string_view key) {
  const auto& table = kFieldTable<R>;
  if (std::size_t i = table.find(key); i < table.size) {
    uint64_t bit = uint64_t{1} << (i % 64);
    if (f.seen[i / 64] & bit) throw GiveUp{};  // the DOM keeps only the last
    f.seen[i / 64] |= bit;
    return table.slots[i](f.target);
  }
  if constexpr (KeepsUnknownKeys<R>) {
    UnknownKeys& kept = static_cast<R*>(f.target)->*(R::unknownKeys());
    return slotFor(kept.insert_or_assign(std::string(key), nlohmann::json()).first->second);
  } else {
    return {nullptr, &kSkipSlot};
  }
}

template <class T>
Slot listElement(Frame& f) {
  T& v = *static_cast<T*>(f.target);
  if constexpr (IsArray<T>::value) {
    if (f.count >= v.size()) return {nullptr, &kSkipSlot};  // the DOM reads no further
    return slotFor(v[f.count++]);
  } else {
    return slotFor(v.emplace_back());
  }
}

template <class T>
Slot mapKey(Frame& f, std::string_view key) {
  auto [it, fresh] = static_cast<T*>(f.target)->try_emplace(std::string(key));
  if (!fresh) throw GiveUp{};
  return slotFor(it->second);
}

template <class T>
inline constexpr FrameOps kListOps{nullptr, &listElement<T>};
template <class T>
inline constexpr FrameOps kMapOps{&mapKey<T>, nullptr};
template <Record R>
inline constexpr FrameOps kRecordOps{&recordKey<R>, nullptr};

// The same rules as read() in record.h, event by event.
template <class T>
void scalarInto(void* target, const Scalar& e) {
  T& v = *static_cast<T*>(target);
  constexpr bool plain = std::is_same_v<T, bool> || std::is_same_v<T, int64_t> ||
                         std::is_same_v<T, double> || std::is_same_v<T, std::string> ||
                         std::is_same_v<T, nlohmann::json>;
  const bool null = e.kind == Scalar::Kind::null;
  if constexpr (plain) {
    take(e, v);
  } else if constexpr (IsOptional<T>::value || IsIndirect<T>::value) {
    if (null) {
      v.reset();
    } else {
      auto& inner = v.emplace();
      scalarInto<std::remove_reference_t<decltype(inner)>>(&inner, e);
    }
  } else {
    static_assert(IsArray<T>::value || IsVector<T>::value || IsMap<T>::value || Record<T>,
                  "no JSON form for this type");
    if (!null) throw GiveUp{};
    if constexpr (IsVector<T>::value || IsMap<T>::value) v.clear();
  }
}

template <class T>
void openInto(void* target, bool object, std::size_t size, Frame& f) {
  T& v = *static_cast<T*>(target);
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    f.gather = &v;
  } else if constexpr (IsArray<T>::value || IsVector<T>::value) {
    if (object) throw GiveUp{};
    if constexpr (IsArray<T>::value) {
      v.fill(0);
    } else {
      v.clear();
      v.reserve(size);
    }
    f.ops = &kListOps<T>, f.target = &v;
  } else if constexpr (IsOptional<T>::value || IsIndirect<T>::value) {
    auto& inner = v.emplace();
    openInto<std::remove_reference_t<decltype(inner)>>(&inner, object, size, f);
  } else if constexpr (IsMap<T>::value) {
    if (!object) throw GiveUp{};
    v.clear();
    f.ops = &kMapOps<T>, f.target = &v;
  } else if constexpr (Record<T>) {
    if (!object) throw GiveUp{};
    if constexpr (KeepsUnknownKeys<T>) (v.*(T::unknownKeys())).clear();
    f.ops = &kRecordOps<T>, f.target = &v;
  } else {
    throw GiveUp{};  // a list or object where a plain value belongs
  }
}

template <class T>
bool readStream(std::string_view text, std::size_t spare, T& v) {
  return readStream(text, spare, slotFor(v));
}

}  // namespace tulvo::jsonform::detail
