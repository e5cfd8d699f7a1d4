// Works in the general context only, with an optional clip "Mask" beside
// its source. Its render writes nothing, and it tells each instance action
// on the message suite, so that a test can follow the host's instance and
// sequence.
#include "ofx/plugins/test_plugin.h"

using namespace testplugin;

namespace {

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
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
  if (is(action, kOfxImageEffectActionRender)) return kOfxStatOK;
  return kOfxStatReplyDefault;
}

OfxPlugin plugin = {kOfxImageEffectPluginApi, 1, "test.general_only", 1, 0, setHost, mainEntry};

}  // namespace

TEST_PLUGIN_EXPORT int OfxGetNumberOfPlugins() { return 1; }
TEST_PLUGIN_EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &plugin : nullptr; }
