// Two plug-ins in one library whose renders fail: one says why in an error
// message, the other only answers a failed status.
#include "ofx/plugins/test_plugin.h"

using namespace testplugin;

namespace {

// Both plug-ins describe themselves and define their clips through this; their entry points deal
// with render first, so a render action never gets here.
OfxStatus common(const char* action, const void* handle, const char* label) {
  if (is(action, kOfxActionDescribe)) return describe(handle, label);
  if (is(action, kOfxImageEffectActionDescribeInContext)) return defineClips(handle);
  return kOfxStatReplyDefault;
}

OfxStatus withMessage(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
  if (is(action, kOfxImageEffectActionRender)) {
    // The warning comes before the error, so a host that simply reported the first message would
    // give the wrong reason.
    messages->message(nullptr, kOfxMessageWarning, nullptr, "about to fail");
    // The argument makes the host do the formatting: the reason should read "the picture is too
    // dark".
    messages->message(nullptr, kOfxMessageError, nullptr, "the picture is %s", "too dark");
    return kOfxStatFailed;
  }
  return common(action, handle, "Fails with a message");
}

OfxStatus silent(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
  // With no message sent, the status is all the host has to report.
  if (is(action, kOfxImageEffectActionRender)) return kOfxStatFailed;
  return common(action, handle, "Fails silently");
}

OfxPlugin plugins[] = {
    {kOfxImageEffectPluginApi, 1, "test.fail_message", 1, 0, setHost, withMessage},
    {kOfxImageEffectPluginApi, 1, "test.fail_silent", 1, 0, setHost, silent},
};

}  // namespace

TEST_PLUGIN_EXPORT int OfxGetNumberOfPlugins() { return 2; }
TEST_PLUGIN_EXPORT OfxPlugin* OfxGetPlugin(int nth) {
  // Both bounds are checked because nth is signed; 0 gives the plug-in with a message, 1 the
  // silent one.
  return nth >= 0 && nth < 2 ? &plugins[nth] : nullptr;
}
