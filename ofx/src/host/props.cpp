/*
 * Stores named, typed lists of values and exposes them to plug-ins through a C function table. The
 * PropSet setters replace a whole property, while the table's setters write element by element and
 * may convert between int and double. A single setter checks handle, name and index, then goes
 * through reconcile, which settles the kind, and slot, which makes room. A single getter goes
 * through readable first, and the N functions repeat the single ones. Nothing here takes a lock.
 */
#include "ofx/src/host/props.h"

#include <cmath>

namespace tulvo::ofx {

// Counts only the list that type names. A property with no kind yet has dimension 0 although it
// exists.
int Property::dimension() const {
  switch (type) {
    case 'p': return int(pointers.size());
    case 's': return int(strings.size());
    case 'd': return int(doubles.size());
    case 'i': return int(ints.size());
  }
  return 0;
}

// The type goes with the values, because a setter that finds type 0 may choose the kind afresh.
void Property::clear() {
  type = 0;
  pointers.clear();
  strings.clear();
  doubles.clear();
  ints.clear();
}

// Creates nothing, unlike entry(). The pointer stays good while other names are added, since a
// std::map doesn't move its elements.
Property* PropSet::find(const std::string& name) {
  auto it = props.find(name);
  return it == props.end() ? nullptr : &it->second;
}

const Property* PropSet::find(const std::string& name) const {
  auto it = props.find(name);
  return it == props.end() ? nullptr : &it->second;
}

// A new name gets an empty property of type 0, which find() then reports as present.
Property& PropSet::entry(const std::string& name) { return props[name]; }

// The type is a default for a property that has none: one that is already 's' stays 's' when 'd'
// is asked for, and keeps its values.
Property& PropSet::typed(const std::string& name, char type) {
  Property& p = entry(name);
  if (p.type == 0) p.type = type;
  return p;
}

// Replaces the property whatever its kind was. The list is taken by value, so clearing first can't
// empty it, even when the caller passed this property's own list.
void PropSet::setDoubles(const std::string& name, std::vector<double> values) {
  Property& p = entry(name);
  p.clear();
  p.type = 'd';
  p.doubles = std::move(values);
}

void PropSet::setInts(const std::string& name, std::vector<int> values) {
  Property& p = entry(name);
  p.clear();
  p.type = 'i';
  p.ints = std::move(values);
}

void PropSet::setStrings(const std::string& name, std::vector<std::string> texts) {
  Property& p = entry(name);
  p.clear();
  p.type = 's';
  p.strings = std::move(texts);
}

void PropSet::setString(const std::string& name, const std::string& text) {
  setStrings(name, {text});
}

// Looks at element 0 alone. The fallback covers a missing name, another kind and an empty list,
// but a stored empty string is returned as it stands.
std::string PropSet::stringOr(const std::string& name, const std::string& fallback) const {
  const Property* p = find(name);
  if (p && p->type == 's' && !p->strings.empty()) return p->strings[0];
  return fallback;
}

namespace {

// Gives the property the kind a single setter stores, clearing a property
// of a kind that can't take the value.
Property& reconcile(PropSet& set, const char* name, char kind) {
  Property& p = set.entry(name);
  switch (kind) {
    case 'p':
    case 's':
      // Pointers and strings convert to nothing else, so a change of kind drops the old values and
      // the old dimension.
      if (p.type != 0 && p.type != kind) p.clear();
      p.type = kind;
      break;
    case 'd':
    case 'i':
      // An existing numeric kind wins: setInt on a 'd' property leaves it 'd' and stores a double.
      // Clearing pointers or strings brings type to 0, which lets the next line take the new kind.
      if (p.type == 'p' || p.type == 's') p.clear();
      if (p.type == 0) p.type = kind;
      break;
  }
  return p;
}

template <class T>
T& slot(std::vector<T>& list, int index) {
  // Index 3 on an empty list makes four elements, the first three null, empty or zero. A negative
  // index would become a huge size_t here, so callers refuse it beforehand.
  if (size_t(index) >= list.size()) list.resize(size_t(index) + 1);
  return list[size_t(index)];
}

OfxStatus setPointer(OfxPropertySetHandle h, const char* name, int index, void* value) {
  if (!h || !name) return kOfxStatErrBadHandle;
  if (index < 0) return kOfxStatErrBadIndex;
  slot(reconcile(*asProps(h), name, 'p').pointers, index) = value;
  return kOfxStatOK;
}

OfxStatus setString(OfxPropertySetHandle h, const char* name, int index, const char* value) {
  if (!h || !name) return kOfxStatErrBadHandle;
  if (index < 0) return kOfxStatErrBadIndex;
  // A null text is stored as an empty one, since a std::string can't be assigned from a null
  // pointer.
  slot(reconcile(*asProps(h), name, 's').strings, index) = value ? value : "";
  return kOfxStatOK;
}

OfxStatus setDouble(OfxPropertySetHandle h, const char* name, int index, double value) {
  if (!h || !name) return kOfxStatErrBadHandle;
  if (index < 0) return kOfxStatErrBadIndex;
  Property& p = reconcile(*asProps(h), name, 'd');
  if (p.type == 'i') {
    // Out of the int range (or NaN) there is no truncated value to keep.
    double t = std::trunc(value);
    // The fraction goes before the test, so 2147483647.9 is kept as 2147483647, while 2147483648.0
    // is stored as 0. The test must precede the cast, which is undefined outside the range; a NaN
    // fails both comparisons.
    slot(p.ints, index) = (t >= -2147483648.0 && t <= 2147483647.0) ? int(t) : 0;
  } else {
    slot(p.doubles, index) = value;
  }
  return kOfxStatOK;
}

OfxStatus setInt(OfxPropertySetHandle h, const char* name, int index, int value) {
  if (!h || !name) return kOfxStatErrBadHandle;
  if (index < 0) return kOfxStatErrBadIndex;
  Property& p = reconcile(*asProps(h), name, 'i');
  if (p.type == 'd')
    slot(p.doubles, index) = value;
  else
    slot(p.ints, index) = value;
  return kOfxStatOK;
}

OfxStatus setPointerN(OfxPropertySetHandle h, const char* name, int count, void* const* values) {
  for (int i = 0; i < count; ++i) setPointer(h, name, i, values[i]);
  // The loop can only lengthen the list, so this cuts it: two pointers written over five leave
  // two.
  if (h && name && count >= 0) asProps(h)->entry(name).pointers.resize(size_t(count));
  return kOfxStatOK;
}

OfxStatus setStringN(OfxPropertySetHandle h, const char* name, int count,
                     const char* const* values) {
  for (int i = 0; i < count; ++i) setString(h, name, i, values[i]);
  if (h && name && count >= 0) asProps(h)->entry(name).strings.resize(size_t(count));
  return kOfxStatOK;
}

OfxStatus setDoubleN(OfxPropertySetHandle h, const char* name, int count, const double* values) {
  for (int i = 0; i < count; ++i) setDouble(h, name, i, values[i]);
  return kOfxStatOK;
}

OfxStatus setIntN(OfxPropertySetHandle h, const char* name, int count, const int* values) {
  for (int i = 0; i < count; ++i) setInt(h, name, i, values[i]);
  return kOfxStatOK;
}

// The property a single read at index may read, or the status why not.
OfxStatus readable(OfxPropertySetHandle h, const char* name, int index, const Property*& out) {
  // The name is looked up before the index is judged, so an absent name answers unknown whatever
  // the index. out is written on success alone.
  if (!h || !name) return kOfxStatErrBadHandle;
  const Property* p = asProps(h)->find(name);
  if (!p) return kOfxStatErrUnknown;
  if (index < 0 || index >= p->dimension()) return kOfxStatErrBadIndex;
  out = p;
  return kOfxStatOK;
}

OfxStatus getPointer(OfxPropertySetHandle h, const char* name, int index, void** value) {
  const Property* p = nullptr;
  // kOfxStatOK is zero, so this returns on failure alone; past it p is set and index is in range.
  if (OfxStatus s = readable(h, name, index, p)) return s;
  if (p->type != 'p') return kOfxStatErrValue;
  *value = p->pointers[size_t(index)];
  return kOfxStatOK;
}

// Hands out the stored characters, not a copy: the pointer holds until this string is changed or
// its list is cleared or regrown.
OfxStatus getString(OfxPropertySetHandle h, const char* name, int index, char** value) {
  const Property* p = nullptr;
  if (OfxStatus s = readable(h, name, index, p)) return s;
  if (p->type != 's') return kOfxStatErrValue;
  *value = const_cast<char*>(p->strings[size_t(index)].c_str());
  return kOfxStatOK;
}

OfxStatus getDouble(OfxPropertySetHandle h, const char* name, int index, double* value) {
  const Property* p = nullptr;
  if (OfxStatus s = readable(h, name, index, p)) return s;
  if (p->type == 'd')
    *value = p->doubles[size_t(index)];
  else if (p->type == 'i')
    *value = p->ints[size_t(index)];
  else
    return kOfxStatErrValue;
  return kOfxStatOK;
}

OfxStatus getInt(OfxPropertySetHandle h, const char* name, int index, int* value) {
  const Property* p = nullptr;
  if (OfxStatus s = readable(h, name, index, p)) return s;
  if (p->type == 'i') {
    *value = p->ints[size_t(index)];
  } else if (p->type == 'd') {
    // The stored double is untouched: 2.9 reads as 2 here and still as 2.9 through getDouble. What
    // doesn't fit an int reads as 0.
    double t = std::trunc(p->doubles[size_t(index)]);
    *value = (t >= -2147483648.0 && t <= 2147483647.0) ? int(t) : 0;
  } else {
    return kOfxStatErrValue;
  }
  return kOfxStatOK;
}

// Elements before a failure are already written: asking for three of a property that has two fills
// two, then returns kOfxStatErrBadIndex.
template <class T, class Get>
OfxStatus getN(OfxPropertySetHandle h, const char* name, int count, T* values, Get get) {
  // Tested first, so asking for no values succeeds even with a null handle.
  if (count <= 0) return kOfxStatOK;
  if (!h || !name) return kOfxStatErrBadHandle;
  for (int i = 0; i < count; ++i)
    if (OfxStatus s = get(h, name, i, &values[i])) return s;
  return kOfxStatOK;
}

OfxStatus getPointerN(OfxPropertySetHandle h, const char* name, int count, void** values) {
  return getN(h, name, count, values, getPointer);
}
OfxStatus getStringN(OfxPropertySetHandle h, const char* name, int count, char** values) {
  return getN(h, name, count, values, getString);
}
OfxStatus getDoubleN(OfxPropertySetHandle h, const char* name, int count, double* values) {
  return getN(h, name, count, values, getDouble);
}
OfxStatus getIntN(OfxPropertySetHandle h, const char* name, int count, int* values) {
  return getN(h, name, count, values, getInt);
}

OfxStatus reset(OfxPropertySetHandle h, const char* name) {
  if (!h || !name) return kOfxStatErrBadHandle;
  return asProps(h)->find(name) ? kOfxStatOK : kOfxStatErrUnknown;
}

OfxStatus getDimension(OfxPropertySetHandle h, const char* name, int* count) {
  if (!h || !name) return kOfxStatErrBadHandle;
  const Property* p = asProps(h)->find(name);
  if (!p) return kOfxStatErrUnknown;
  *count = p->dimension();
  return kOfxStatOK;
}

}  // namespace

// Filled by position, so the order must follow the struct's members.
const OfxPropertySuiteV1 propertySuite = {
    setPointer,  setString,   setDouble,   setInt,      setPointerN, setStringN,
    setDoubleN,  setIntN,     getPointer,  getString,   getDouble,   getInt,
    getPointerN, getStringN,  getDoubleN,  getIntN,     reset,       getDimension,
};

}  // namespace tulvo::ofx
