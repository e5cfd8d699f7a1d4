/*
 * Implements the parameter suite over a ParamSet that owns its Param objects, with handles that
 * are plain addresses of their PropSet base. define creates a parameter and its default
 * properties, resetToDefault turns those defaults into the stored value, and applyParamText then
 * writes a render's numbers or text over it. Plug-ins read and write the same storage through
 * variadic calls that funnel into readValue and setFromArgs. Numbers of every type are held as
 * doubles and become ints only on reading. As a value never varies with time, the time arguments
 * matter only to the integral.
 */
#include "ofx/src/host/params.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>

namespace tulvo::ofx {

// A linear search by exact name. The set keeps ownership, so the pointer is good only while the
// parameter stays in the set.
Param* ParamSet::find(std::string_view name) const {
  for (const auto& p : params)
    if (p->name == name) return p.get();
  return nullptr;
}

int paramComponents(std::string_view type) {
  struct Kind {
    std::string_view name;
    int components;
  };
  static constexpr Kind kinds[] = {
      {kOfxParamTypeInteger, 1},   {kOfxParamTypeDouble, 1},    {kOfxParamTypeBoolean, 1},
      {kOfxParamTypeChoice, 1},    {kOfxParamTypeInteger2D, 2}, {kOfxParamTypeDouble2D, 2},
      {kOfxParamTypeInteger3D, 3}, {kOfxParamTypeDouble3D, 3},  {kOfxParamTypeRGB, 3},
      {kOfxParamTypeRGBA, 4},      {kOfxParamTypeString, 0},    {kOfxParamTypeCustom, 0},
      {kOfxParamTypeStrChoice, 0},
  };
  for (const Kind& k : kinds)
    if (k.name == type) return k.components;
  return -1;
}

// Must agree with the table in paramComponents: a whole-number type added there but not here would
// be given double defaults and be read through double pointers.
bool paramIsInteger(std::string_view type) {
  return type == kOfxParamTypeInteger || type == kOfxParamTypeBoolean ||
         type == kOfxParamTypeChoice || type == kOfxParamTypeInteger2D ||
         type == kOfxParamTypeInteger3D;
}

void resetToDefault(Param& param) {
  int n = paramComponents(param.type);
  // Types without a value, such as groups, are left untouched.
  if (n < 0) return;
  if (n == 0) {
    param.text = param.stringOr(kOfxParamPropDefault, "");
    return;
  }
  // Sizes the value before applyParamText runs, since that function fills existing slots and never
  // adds any.
  param.values.assign(size_t(n), 0.0);
  const Property* d = param.find(kOfxParamPropDefault);
  if (!d) return;
  // A default shorter than the type leaves zeros behind it: an RGBA with doubles 0.5 and 0.25
  // becomes 0.5, 0.25, 0, 0. A default of another property type leaves all zeros.
  for (int i = 0; i < n && i < d->dimension(); ++i) {
    if (d->type == 'i') param.values[size_t(i)] = d->ints[size_t(i)];
    if (d->type == 'd') param.values[size_t(i)] = d->doubles[size_t(i)];
  }
}

// Each line is a name, a tab and a value. A value starting with "s" and a tab is text, kept whole
// with any later tabs; otherwise it is numbers split by tabs. Lines without a tab or with an
// unknown name are skipped, and parameters not mentioned keep their values.
void applyParamText(ParamSet& set, std::string_view text) {
  for (size_t start = 0;;) {
    size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? lf : lf - start);
    size_t tab = line.find('\t');
    Param* p = tab == std::string_view::npos ? nullptr : set.find(line.substr(0, tab));
    std::string_view value = p ? line.substr(tab + 1) : std::string_view();
    if (p && value.size() >= 2 && value[0] == 's' && value[1] == '\t') {
      p->text = std::string(value.substr(2));
    } else if (p) {
      size_t i = 0;
      for (size_t at = 0; at <= value.size();) {
        size_t t = value.find('\t', at);
        size_t end = t == std::string_view::npos ? value.size() : t;
        // strtod needs a terminated string, which a view into the line is not.
        std::string piece(value.substr(at, end - at));
        at = end + 1;
        // An empty piece takes no slot, so 3, nothing, 4 fills the first two components with 3 and
        // 4.
        if (piece.empty()) continue;
        // Numbers beyond the type's components are dropped.
        if (i < p->values.size()) p->values[i] = std::strtod(piece.c_str(), nullptr);
        ++i;
      }
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
}

namespace {

// The cast is unchecked: the handle must really belong to a Param, as one from getHandle does.
Param* asParam(OfxParamHandle h) { return static_cast<Param*>(asProps(h)); }
ParamSet* asSet(OfxParamSetHandle h) { return static_cast<ParamSet*>(asProps(h)); }

OfxStatus define(OfxParamSetHandle h, const char* type, const char* name,
                 OfxPropertySetHandle* props) {
  if (!h || !type || !name) return kOfxStatErrBadHandle;
  ParamSet* set = asSet(h);
  // Names are unique within a set, because find would only ever reach the first.
  if (set->find(name)) return kOfxStatErrExists;
  auto p = std::make_unique<Param>();
  p->type = type;
  p->name = name;
  p->setString(kOfxPropType, kOfxTypeParameter);
  p->setString(kOfxParamPropType, type);
  p->setString(kOfxPropName, name);
  p->setString(kOfxPropLabel, name);
  p->setInts(kOfxParamPropAnimates, {1});
  p->setInts(kOfxParamPropEnabled, {1});
  p->setInts(kOfxParamPropSecret, {0});
  int n = paramComponents(type);
  if (n > 0 && paramIsInteger(type)) p->setInts(kOfxParamPropDefault, std::vector<int>(size_t(n)));
  if (n > 0 && !paramIsInteger(type))
    p->setDoubles(kOfxParamPropDefault, std::vector<double>(size_t(n)));
  if (n == 0) p->setString(kOfxParamPropDefault, "");
  // Moving the unique_ptr, or the vector growing later, doesn't move the Param itself, so this
  // handle stays good.
  if (props) *props = propHandle(p.get());
  set->params.push_back(std::move(p));
  return kOfxStatOK;
}

OfxStatus getHandle(OfxParamSetHandle h, const char* name, OfxParamHandle* param,
                    OfxPropertySetHandle* props) {
  if (!h || !name) return kOfxStatErrBadHandle;
  Param* p = asSet(h)->find(name);
  if (!p) return kOfxStatErrUnknown;
  if (param) *param = reinterpret_cast<OfxParamHandle>(propHandle(p));
  if (props) *props = propHandle(p);
  return kOfxStatOK;
}

OfxStatus setGetPropertySet(OfxParamSetHandle h, OfxPropertySetHandle* props) {
  if (!h) return kOfxStatErrBadHandle;
  *props = reinterpret_cast<OfxPropertySetHandle>(h);
  return kOfxStatOK;
}

OfxStatus getPropertySet(OfxParamHandle h, OfxPropertySetHandle* props) {
  // A parameter's handle holds the same address as its property handle, so the set's cast serves
  // here too.
  return setGetPropertySet(reinterpret_cast<OfxParamSetHandle>(h), props);
}

int nearestInt(double x) {
  double r = std::round(x);  // halves away from zero
  // Written as a negated range test so that NaN, which fails every comparison, also gives 0
  // instead of an undefined conversion.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return int(r);
}

// Writes through one pointer per component: int for whole-number types, double for the others.
// Text is lent, not copied, so the pointer lasts only until the parameter's text changes or the
// parameter goes.
OfxStatus readValue(Param* p, va_list args) {
  int n = paramComponents(p->type);
  if (n < 0) return kOfxStatErrUnsupported;
  if (n == 0) {
    *va_arg(args, const char**) = p->text.c_str();
    return kOfxStatOK;
  }
  bool integer = paramIsInteger(p->type);
  for (int i = 0; i < n; ++i) {
    // The value may hold fewer numbers than the type has, as before resetToDefault has run; the
    // rest read as 0.
    double x = size_t(i) < p->values.size() ? p->values[size_t(i)] : 0.0;
    if (integer)
      *va_arg(args, int*) = nearestInt(x);
    else
      *va_arg(args, double*) = x;
  }
  return kOfxStatOK;
}

OfxStatus setFromArgs(Param* p, va_list args) {
  int n = paramComponents(p->type);
  if (n < 0) return kOfxStatErrUnsupported;
  if (n == 0) {
    const char* text = va_arg(args, const char*);
    p->text = text ? text : "";
    return kOfxStatOK;
  }
  bool integer = paramIsInteger(p->type);
  p->values.resize(size_t(n), 0.0);
  // Only the chosen va_arg runs, so each pass consumes one argument of the right type. Every
  // 32-bit int fits a double exactly.
  for (int i = 0; i < n; ++i) p->values[size_t(i)] = integer ? va_arg(args, int) : va_arg(args, double);
  return kOfxStatOK;
}

OfxStatus getValue(OfxParamHandle h, ...) {
  if (!h) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, h);
  OfxStatus s = readValue(asParam(h), args);
  va_end(args);
  return s;
}

OfxStatus getValueAtTime(OfxParamHandle h, OfxTime time, ...) {
  if (!h) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  OfxStatus s = readValue(asParam(h), args);
  va_end(args);
  return s;
}

// Only real-valued numbers have a slope or an area under them.
bool hasCalculus(const Param* p) {
  return paramComponents(p->type) > 0 && !paramIsInteger(p->type);
}

OfxStatus getDerivative(OfxParamHandle h, OfxTime time, ...) {
  if (!h) return kOfxStatErrBadHandle;
  Param* p = asParam(h);
  if (!hasCalculus(p)) return kOfxStatErrUnsupported;
  va_list args;
  va_start(args, time);
  // A value that is constant over time has slope 0 in every component.
  for (int i = 0; i < paramComponents(p->type); ++i) *va_arg(args, double*) = 0.0;
  va_end(args);
  return kOfxStatOK;
}

OfxStatus getIntegral(OfxParamHandle h, OfxTime time1, OfxTime time2, ...) {
  if (!h) return kOfxStatErrBadHandle;
  Param* p = asParam(h);
  if (!hasCalculus(p)) return kOfxStatErrUnsupported;
  va_list args;
  va_start(args, time2);
  for (int i = 0; i < paramComponents(p->type); ++i) {
    // The area under a constant: 2.5 from time 10 to 14 gives 10, and swapped times give -10.
    double x = size_t(i) < p->values.size() ? p->values[size_t(i)] : 0.0;
    *va_arg(args, double*) = x * (time2 - time1);
  }
  va_end(args);
  return kOfxStatOK;
}

OfxStatus setValue(OfxParamHandle h, ...) {
  if (!h) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, h);
  OfxStatus s = setFromArgs(asParam(h), args);
  va_end(args);
  return s;
}

OfxStatus setValueAtTime(OfxParamHandle h, OfxTime time, ...) {
  if (!h) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  OfxStatus s = setFromArgs(asParam(h), args);
  va_end(args);
  return s;
}

// There are never any keys, so every key index is out of range and deleting them all trivially
// succeeds.
OfxStatus getNumKeys(OfxParamHandle, unsigned int* count) {
  *count = 0;
  return kOfxStatOK;
}
OfxStatus getKeyTime(OfxParamHandle, unsigned int, OfxTime*) { return kOfxStatErrBadIndex; }
OfxStatus getKeyIndex(OfxParamHandle, OfxTime, int, int*) { return kOfxStatFailed; }
OfxStatus deleteKey(OfxParamHandle, OfxTime) { return kOfxStatErrBadIndex; }
OfxStatus deleteAllKeys(OfxParamHandle) { return kOfxStatOK; }

// Copies just the value and text; name, type and properties stay the target's own.
OfxStatus copy(OfxParamHandle to, OfxParamHandle from, OfxTime, const OfxRangeD*) {
  if (!to || !from) return kOfxStatErrBadHandle;
  if (to != from) {
    asParam(to)->values = asParam(from)->values;
    asParam(to)->text = asParam(from)->text;
  }
  return kOfxStatOK;
}

OfxStatus editBegin(OfxParamSetHandle, const char*) { return kOfxStatOK; }
OfxStatus editEnd(OfxParamSetHandle) { return kOfxStatOK; }

}  // namespace

// Entries are matched by position to the suite's members. getValue and setValue share a signature,
// so swapping them would still compile.
const OfxParameterSuiteV1 parameterSuite = {
    define,      getHandle,     setGetPropertySet, getPropertySet, getValue,   getValueAtTime,
    getDerivative, getIntegral, setValue,          setValueAtTime, getNumKeys, getKeyTime,
    getKeyIndex, deleteKey,     deleteAllKeys,     copy,           editBegin,  editEnd,
};

}  // namespace tulvo::ofx
