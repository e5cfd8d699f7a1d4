// Ends the process in its render.
#include <cstdlib>

#include "ofx/plugins/test_plugin.h"

using namespace testplugin;

namespace {

constexpr char label[] = "Aborting";

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
  if (is(action, kOfxActionDescribe)) return describe(handle, label);
  if (is(action, kOfxImageEffectActionDescribeInContext)) return defineClips(handle);
  // abort raises SIGABRT, which no C++ catch handler can intercept, so a host survives this render
  // only if it runs in another process.
  if (is(action, kOfxImageEffectActionRender)) std::abort();
  // Loading, instance creation and the rest fall through to the host's defaults, which lets the
  // host get as far as the render.
  return kOfxStatReplyDefault;
}

OfxPlugin plugin = {kOfxImageEffectPluginApi, 1, "test.aborting", 1, 0, setHost, mainEntry};

}  // namespace

TEST_PLUGIN_EXPORT int OfxGetNumberOfPlugins() { return 1; }
TEST_PLUGIN_EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &plugin : nullptr; }
