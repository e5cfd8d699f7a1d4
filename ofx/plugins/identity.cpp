// Says every frame is its source unchanged, so the host copies it.
#include "ofx/plugins/test_plugin.h"

using namespace testplugin;

namespace {

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle,
                    OfxPropertySetHandle outArgs) {
  if (is(action, kOfxActionDescribe)) return describe(handle, "Identity");
  if (is(action, kOfxImageEffectActionDescribeInContext)) return defineClips(handle);
  // The clip's name goes into outArgs and the reply is kOfxStatOK, not the default, since the
  // default reply would leave the action unanswered and the name unread.
  if (is(action, kOfxImageEffectActionIsIdentity)) {
    props->propSetString(outArgs, kOfxPropName, 0, kOfxImageEffectSimpleSourceClipName);
    return kOfxStatOK;
  }
  // Render has no picture code, so a host that asks for it despite the identity answer gets a
  // failure instead of an output nobody wrote.
  if (is(action, kOfxImageEffectActionRender)) return kOfxStatFailed;
  return kOfxStatReplyDefault;
}

OfxPlugin plugin = {kOfxImageEffectPluginApi, 1, "test.identity", 1, 0, setHost, mainEntry};

}  // namespace

TEST_PLUGIN_EXPORT int OfxGetNumberOfPlugins() { return 1; }
TEST_PLUGIN_EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &plugin : nullptr; }
