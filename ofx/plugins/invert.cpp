// Inverts every channel by its "amount", alpha too unless "keep_alpha", and
// with "mark" puts opaque black at the image's origin. Its parameters show
// every form a description has.
#include "ofx/plugins/test_plugin.h"

using namespace testplugin;

namespace {

// Each call finds the parameter afresh through the effect's own parameter set, so no handle is
// kept between renders. The const_cast is needed because mainEntry receives its handle as const
// while the suite takes a mutable one.
OfxParamHandle param(const void* handle, const char* name) {
  OfxParamSetHandle set;
  effects->getParamSet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &set);
  OfxParamHandle p = nullptr;
  params->paramGetHandle(set, name, &p, nullptr);
  return p;
}

// Each paramDefine points p at the new parameter's property set, so the property calls after it
// apply to the parameter defined last. Moving a propSet line past the next paramDefine would
// change another parameter.
OfxStatus describeInContext(const void* handle) {
  defineClips(handle);
  OfxParamSetHandle set;
  effects->getParamSet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &set);
  OfxPropertySetHandle p;
  params->paramDefine(set, kOfxParamTypeDouble, "amount", &p);
  props->propSetString(p, kOfxPropLabel, 0, "Amount");
  props->propSetString(p, kOfxParamPropHint, 0, "How far to invert");
  props->propSetDouble(p, kOfxParamPropDefault, 0, 1.0);
  props->propSetDouble(p, kOfxParamPropMin, 0, 0.0);
  props->propSetDouble(p, kOfxParamPropMax, 0, 1.0);
  props->propSetDouble(p, kOfxParamPropDisplayMin, 0, 0.0);
  // The shown range ends at 0.5 while the hard one ends at 1, so a listing has to keep the two
  // apart: describeParam writes max [0.5] and hard_max [1].
  props->propSetDouble(p, kOfxParamPropDisplayMax, 0, 0.5);
  params->paramDefine(set, kOfxParamTypeBoolean, "mark", &p);
  props->propSetInt(p, kOfxParamPropSecret, 0, 1);
  params->paramDefine(set, kOfxParamTypeGroup, "look", &p);
  params->paramDefine(set, kOfxParamTypeRGBA, "tint", &p);
  // The parent is given by name and must match the group defined just above.
  props->propSetString(p, kOfxParamPropParent, 0, "look");
  const double tint[] = {1, 0.5, 0.25, 1};
  props->propSetDoubleN(p, kOfxParamPropDefault, 4, tint);
  params->paramDefine(set, kOfxParamTypeChoice, "mode", &p);
  setStrings(p, kOfxParamPropChoiceOption, {"Box", "Gaussian"});
  params->paramDefine(set, kOfxParamTypeString, "note", &p);
  params->paramDefine(set, kOfxParamTypeBoolean, "keep_alpha", &p);
  props->propSetString(p, kOfxPropLabel, 0, "Keep alpha");
  return kOfxStatOK;
}

OfxStatus render(const void* handle) {
  double amount = 0;
  int mark = 0, keepAlpha = 0;
  params->paramGetValue(param(handle, "amount"), &amount);
  params->paramGetValue(param(handle, "mark"), &mark);
  params->paramGetValue(param(handle, "keep_alpha"), &keepAlpha);
  // Counts the leading channels to invert: 3 stops before alpha, which is the fourth.
  const int inverted = keepAlpha ? 3 : 4;
  Picture source(handle, kOfxImageEffectSimpleSourceClipName);
  Picture output(handle, kOfxImageEffectOutputClipName);
  // A Picture whose image could not be had keeps data null, so this test must come before any call
  // of at().
  if (!source.data || !output.data) return kOfxStatFailed;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      const float* in = source.at(x, y);
      float* out = output.at(x, y);
      // Blends between the channel and its inverse: amount 0 keeps the value and amount 1 gives 1
      // - in. With in 0.25 and amount 0.5 the result is 0.25 + 0.5 * 0.5 = 0.5.
      for (int c = 0; c < 4; ++c)
        out[c] = c < inverted ? float(in[c] + amount * (1 - 2 * in[c])) : in[c];
    }
  // Runs after the loop, which would otherwise overwrite the mark. Row 0 is the bottom one, so the
  // marked pixel is the bottom left.
  if (mark) {
    float* origin = output.at(0, 0);
    origin[0] = origin[1] = origin[2] = 0;
    origin[3] = 1;
  }
  return kOfxStatOK;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
  if (is(action, kOfxActionDescribe)) return describe(handle, "Invert");
  if (is(action, kOfxImageEffectActionDescribeInContext)) return describeInContext(handle);
  if (is(action, kOfxImageEffectActionRender)) return render(handle);
  return kOfxStatReplyDefault;
}

OfxPlugin plugin = {kOfxImageEffectPluginApi, 1, "test.invert", 1, 2, setHost, mainEntry};

}  // namespace

TEST_PLUGIN_EXPORT int OfxGetNumberOfPlugins() { return 1; }
TEST_PLUGIN_EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &plugin : nullptr; }
