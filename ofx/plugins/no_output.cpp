// Defines a source clip but no output.
#include "ofx/plugins/test_plugin.h"

using namespace testplugin;

namespace {

constexpr char label[] = "No output";

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
  if (is(action, kOfxActionDescribe)) return describe(handle, label);
  // Passing false makes defineClips stop after the source clip, so a lookup of the output clip on
  // this effect finds nothing.
  if (is(action, kOfxImageEffectActionDescribeInContext)) return defineClips(handle, false);
  // Render gets the same reply as an action the plug-in does not know, so no picture is read or
  // written here.
  if (is(action, kOfxImageEffectActionRender)) return kOfxStatReplyDefault;
  return kOfxStatReplyDefault;
}

OfxPlugin plugin = {kOfxImageEffectPluginApi, 1, "test.no_output", 1, 0, setHost, mainEntry};

}  // namespace

TEST_PLUGIN_EXPORT int OfxGetNumberOfPlugins() { return 1; }
TEST_PLUGIN_EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &plugin : nullptr; }
