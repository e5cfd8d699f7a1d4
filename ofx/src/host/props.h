// The typed property set behind every handle the host gives a plug-in, and
// the property suite that reads and writes it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ofx/ofx_abi.h"

namespace tulvo::ofx {

struct Property {
  char type = 0;  // 0 none yet, 'p' pointer, 's' string, 'd' double, 'i' int
  std::vector<void*> pointers;
  std::vector<std::string> strings;
  std::vector<double> doubles;
  std::vector<int> ints;

  int dimension() const;
  void clear();
};

// The first and only base of every object behind a handle, so that an
// object's address is also its property-set handle.
class PropSet {
 public:
  virtual ~PropSet() = default;

  Property* find(const std::string& name);
  const Property* find(const std::string& name) const;
  Property& entry(const std::string& name);
  Property& typed(const std::string& name, char type);
  void setDoubles(const std::string& name, std::vector<double> values);
  void setInts(const std::string& name, std::vector<int> values);
  void setStrings(const std::string& name, std::vector<std::string> texts);
  void setString(const std::string& name, const std::string& text);
  std::string stringOr(const std::string& name, const std::string& fallback) const;

  std::map<std::string, Property> props;
};

inline PropSet* asProps(const void* handle) {
  return static_cast<PropSet*>(const_cast<void*>(handle));
}
inline OfxPropertySetHandle propHandle(PropSet* set) {
  return reinterpret_cast<OfxPropertySetHandle>(set);
}

extern const OfxPropertySuiteV1 propertySuite;

}  // namespace tulvo::ofx
