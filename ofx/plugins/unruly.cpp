// Plug-ins that misbehave as ones of other makers may, one way each, chosen
// by UNRULY when the bundle is built: hang in the render, write past the
// output picture, crash while describing, print on standard output, or fork
// a child that outlives the crash that follows.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ofx/plugins/test_plugin.h"

using namespace testplugin;

namespace {

enum { hangs = 1, overruns, describeCrashes, prints, forks };

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle,
                    OfxPropertySetHandle outArgs) {
  if (is(action, kOfxActionDescribe)) {
    if (UNRULY == describeCrashes) std::abort();
    if (UNRULY == prints) {
      std::printf("{\"ok\":true,\"plugins\":[]}\n");
      std::fflush(stdout);
    }
    return describe(handle, UNRULY_LABEL);
  }
  if (is(action, kOfxImageEffectActionDescribeInContext)) return defineClips(handle);
  if (is(action, kOfxImageEffectActionIsIdentity) && UNRULY == prints) {
    std::printf("{\"ok\":true}\n");
    std::fflush(stdout);
    props->propSetString(outArgs, kOfxPropName, 0, kOfxImageEffectSimpleSourceClipName);
    return kOfxStatOK;
  }
  if (!is(action, kOfxImageEffectActionRender)) return kOfxStatReplyDefault;
  if (UNRULY == hangs)
    for (;;) pause();
  if (UNRULY == overruns) {
    Picture out(handle, kOfxImageEffectOutputClipName);
    // One row past the top of the picture.
    for (int x = 0; x < out.width; ++x) out.at(x, out.height)[0] = 1;
    return kOfxStatOK;
  }
  if (UNRULY == forks) {
    if (fork() == 0) {
      sleep(300);
      _exit(0);
    }
    std::abort();
  }
  return kOfxStatFailed;
}

OfxPlugin plugin = {kOfxImageEffectPluginApi, 1, UNRULY_ID, 1, 0, setHost, mainEntry};

}  // namespace

TEST_PLUGIN_EXPORT int OfxGetNumberOfPlugins() { return 1; }
TEST_PLUGIN_EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &plugin : nullptr; }
