// Parameters and parameter sets, the parameter suite, and how a render's
// parameter text lands on an instance's parameters. The host has no time
// line: a parameter holds one value at every time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ofx/src/host/props.h"

namespace tulvo::ofx {

class Param : public PropSet {
 public:
  ~Param() override = default;
  std::string type;
  std::string name;
  std::vector<double> values;
  std::string text;
};

class ParamSet : public PropSet {
 public:
  ~ParamSet() override = default;
  Param* find(std::string_view name) const;
  std::vector<std::unique_ptr<Param>> params;
};

// Components of a type's value: 1 to 4 for numbers, 0 for a text, -1 for a
// type that holds no value (groups, pages, buttons and unknown names).
int paramComponents(std::string_view type);
bool paramIsInteger(std::string_view type);

void resetToDefault(Param& param);
void applyParamText(ParamSet& set, std::string_view text);

inline OfxParamSetHandle paramSetHandle(ParamSet* set) {
  return reinterpret_cast<OfxParamSetHandle>(static_cast<PropSet*>(set));
}

extern const OfxParameterSuiteV1 parameterSuite;

}  // namespace tulvo::ofx
