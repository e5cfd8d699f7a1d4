// Reading records straight from JSON text: simdjson parses the text, and a
// walk over its parse sends each value to the field it fills, so no DOM of
// ours is built and freed on the way. This path only takes documents that
// read cleanly; anything it does not accept (broken text, a wrong type, a
// key given twice, a number simdjson does not hold) it gives up to the DOM
// reader, which decides and words the error.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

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

void take(const Scalar& e, bool& v);
void take(const Scalar& e, int64_t& v);
void take(const Scalar& e, double& v);
void take(const Scalar& e, std::string& v);
void take(const Scalar& e, nlohmann::json& v);

class StreamReader;

// Where the next value goes: a value of a known type, behind the type's
// handlers.
struct SlotOps {
  void (*scalar)(void* target, const Scalar& e);
  // size: a list's length, for reserving.
  void (*open)(void* target, bool object, std::size_t size, StreamReader& r);
};
struct Slot {
  void* target = nullptr;
  const SlotOps* ops = nullptr;
};

// A list or object being read.
struct Frame;
struct FrameOps {
  Slot (*key)(Frame& f, std::string_view key);  // objects
  Slot (*element)(Frame& f);                    // lists
};
struct Frame {
  const FrameOps* ops;
  void* target;
  Slot pending;           // an object's value for the key just read
  std::size_t count = 0;  // a list's elements so far; a record's next field
  uint64_t seen[2] = {};  // a record's fields read so far
};

// Takes the values of a parsed document in order and puts each where the
// slot it is read into says.
class StreamReader {
 public:
  explicit StreamReader(Slot root) : root_(root) { frames_.reserve(32); }

  // For the slots' open handlers: read the list or object into a frame,
  // skip it, or gather it into a value.
  void push(const FrameOps* ops, void* target) { frames_.push_back(Frame{ops, target, {}}); }
  void skip() { skipping_ = 1; }
  void build(nlohmann::json& j, bool object);

  void scalar(const Scalar& e);
  void open(bool object, std::size_t size);
  void key(std::string_view key);
  void close();

 private:
  Slot next();
  nlohmann::json* nextBuilt();

  Slot root_;
  std::vector<Frame> frames_;
  int depth_ = 0;
  int skipping_ = 0;                    // open containers of a skipped value
  std::vector<nlohmann::json*> built_;  // open containers of a gathered value
  nlohmann::json* builtMember_ = nullptr;
};

// Whether text read cleanly into the root; false leaves the root partly
// filled.
bool readStream(std::string_view text, Slot root);

extern const SlotOps kSkipSlot;

template <class T>
void scalarInto(void* target, const Scalar& e);
template <class T>
void openInto(void* target, bool object, std::size_t size, StreamReader& r);

template <class T>
inline constexpr SlotOps kSlotOps{&scalarInto<T>, &openInto<T>};

template <class T>
Slot slotFor(T& v) {
  return {&v, &kSlotOps<T>};
}

template <Record R>
struct FieldTable {
  static constexpr std::size_t size = std::tuple_size_v<decltype(R::fields())>;
  static_assert(size <= 128, "a record's read marks its fields in two words");
  std::array<std::string_view, size> keys;
  std::array<Slot (*)(void*), size> slots;
};

template <Record R, std::size_t I>
Slot fieldSlot(void* r) {
  constexpr auto member = std::get<I>(R::fields()).member;
  return slotFor(static_cast<R*>(r)->*member);
}

template <Record R, std::size_t... I>
constexpr FieldTable<R> makeFieldTable(std::index_sequence<I...>) {
  return {{std::string_view(std::get<I>(R::fields()).key)...}, {&fieldSlot<R, I>...}};
}

template <Record R>
inline constexpr FieldTable<R> kFieldTable =
    makeFieldTable<R>(std::make_index_sequence<FieldTable<R>::size>{});

// Keys are short: comparing them in line beats a call to memcmp.
inline bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Stored records list their keys in table order, so the search starts
// after the field read last.
template <Record R>
Slot recordKey(Frame& f, std::string_view key) {
  const auto& table = kFieldTable<R>;
  constexpr std::size_t n = FieldTable<R>::size;
  std::size_t i = f.count;
  for (std::size_t tried = 0; tried < n; ++tried, i = i + 1 == n ? 0 : i + 1) {
    if (!sameKey(table.keys[i], key)) continue;
    uint64_t bit = uint64_t{1} << (i % 64);
    if (f.seen[i / 64] & bit) throw GiveUp{};  // the DOM keeps only the last
    f.seen[i / 64] |= bit;
    f.count = i + 1 == n ? 0 : i + 1;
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
void openInto(void* target, bool object, std::size_t size, StreamReader& r) {
  T& v = *static_cast<T*>(target);
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    r.build(v, object);
  } else if constexpr (IsArray<T>::value || IsVector<T>::value) {
    if (object) throw GiveUp{};
    if constexpr (IsArray<T>::value) {
      v.fill(0);
    } else {
      v.clear();
      v.reserve(size);
    }
    r.push(&kListOps<T>, &v);
  } else if constexpr (IsOptional<T>::value || IsIndirect<T>::value) {
    auto& inner = v.emplace();
    openInto<std::remove_reference_t<decltype(inner)>>(&inner, object, size, r);
  } else if constexpr (IsMap<T>::value) {
    if (!object) throw GiveUp{};
    v.clear();
    r.push(&kMapOps<T>, &v);
  } else if constexpr (Record<T>) {
    if (!object) throw GiveUp{};
    if constexpr (KeepsUnknownKeys<T>) (v.*(T::unknownKeys())).clear();
    r.push(&kRecordOps<T>, &v);
  } else {
    throw GiveUp{};  // a list or object where a plain value belongs
  }
}

template <class T>
bool readStream(std::string_view text, T& v) {
  return readStream(text, slotFor(v));
}

}  // namespace tulvo::jsonform::detail
