// Works in the general context only, with an optional clip "Mask" beside
// its source. Its render writes nothing, and it tells each instance action
// on the message suite, so that a test can follow the host's instance and
// sequence; beside each render it logs the frame rate, project size,
// render scale and source region it was given.
#include "ofx/plugins/test_plugin.h"

using namespace testplugin;

namespace {

void logSetting(const void* handle, OfxPropertySetHandle args) {
  OfxPropertySetHandle instance = propsOf(handle), source = nullptr;
  OfxImageClipHandle clip;
  effects->clipGetHandle(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)),
                         kOfxImageEffectSimpleSourceClipName, &clip, &source);
  double rate = 0, project[2] = {}, scale[2] = {}, region[4] = {};
  props->propGetDouble(instance, kOfxImageEffectPropFrameRate, 0, &rate);
  props->propGetDoubleN(instance, kOfxImageEffectPropProjectSize, 2, project);
  props->propGetDoubleN(args, kOfxImageEffectPropRenderScale, 2, scale);
  props->propGetDoubleN(source, kOfxImagePropRegionOfDefinition, 4, region);
  messages->message(nullptr, "OfxMessageLog", nullptr, "rate %g project %g %g scale %g %g region %g %g",
                    rate, project[0], project[1], scale[0], scale[1], region[2], region[3]);
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
  if (is(action, kOfxActionDescribe)) return describe(handle, "General only", {kOfxImageEffectContextGeneral});
  if (is(action, kOfxImageEffectActionDescribeInContext)) {
    OfxPropertySetHandle mask;
    effects->clipDefine(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), "Mask", &mask);
    props->propSetInt(mask, kOfxImageClipPropOptional, 0, 1);
    return defineClips(handle);
  }
  for (const char* told : {kOfxActionCreateInstance, kOfxActionDestroyInstance,
                           kOfxImageEffectActionBeginSequenceRender,
                           kOfxImageEffectActionEndSequenceRender, kOfxImageEffectActionIsIdentity,
                           kOfxImageEffectActionRender})
    if (is(action, told)) messages->message(nullptr, kOfxMessageMessage, nullptr, "%s", action);
  if (is(action, kOfxImageEffectActionRender)) {
    logSetting(handle, in);
    return kOfxStatOK;
  }
  return kOfxStatReplyDefault;
}

OfxPlugin plugin = {kOfxImageEffectPluginApi, 1, "test.general_only", 1, 0, setHost, mainEntry};

}  // namespace

TEST_PLUGIN_EXPORT int OfxGetNumberOfPlugins() { return 1; }
TEST_PLUGIN_EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &plugin : nullptr; }
