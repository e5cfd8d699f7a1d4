/*
 * Builds what a plug-in is given to know its host by: a property set stating what the host can do,
 * and a lookup for the suites. initHost fills hostProps and then connects ofxHost to it and to
 * fetchSuite, so it must run before ofxHost is handed to a plug-in. From then on plug-ins call
 * fetchSuite themselves and get pointers to tables that live as long as the process.
 */
#include "ofx/src/host/host.h"

#include <cstring>

#include "ofx/src/host/plugins.h"
#include "ofx/src/host/small_suites.h"

namespace tulvo::ofx {

// The process-wide state, made in this order and so destroyed in the
// reverse one: the libraries stay loaded and no plug-in is called then.
std::string lastError;
PropSet hostProps;
std::vector<std::unique_ptr<PluginRecord>> plugins;
std::map<std::string, void*> modules;

// Both members are null until initHost sets them.
OfxHost ofxHost = {nullptr, nullptr};

namespace {
bool hostReady = false;
constexpr char hostName[] = "com.tulvolabs.tulvo";
}  // namespace

void initHost() {
  // Later calls return here and leave the properties as they are.
  if (hostReady) return;
  hostReady = true;
  PropSet& h = hostProps;
  h.setString(kOfxPropType, kOfxTypeImageEffectHost);
  h.setString(kOfxPropName, hostName);
  h.setString(kOfxPropLabel, "tulvolabs");
  h.setInts(kOfxPropAPIVersion, {1, 4});
  h.setInts(kOfxPropVersion, {0, 1, 0});
  h.setString(kOfxPropVersionLabel, "0.1");
  h.setInts(kOfxImageEffectHostPropIsBackground, {1});
  h.setInts(kOfxImageEffectPropSupportsOverlays, {0});
  // Tiles and multiple resolutions are declined because clipGetImage lends the whole picture
  // whatever region is asked for.
  h.setInts(kOfxImageEffectPropSupportsMultiResolution, {0});
  h.setInts(kOfxImageEffectPropSupportsTiles, {0});
  h.setInts(kOfxImageEffectPropTemporalClipAccess, {0});
  h.setStrings(kOfxImageEffectPropSupportedComponents,
               {kOfxImageComponentRGBA, kOfxImageComponentAlpha});
  h.setStrings(kOfxImageEffectPropSupportedContexts,
               {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
  // Must agree with clipGetImage, which labels each image as float.
  h.setStrings(kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthFloat});
  h.setInts(kOfxImageEffectPropMultipleClipDepths, {0});
  h.setInts(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
  h.setInts(kOfxImageEffectPropSetableFrameRate, {0});
  h.setInts(kOfxImageEffectPropSetableFielding, {0});
  h.setInts(kOfxParamHostPropSupportsCustomInteract, {0});
  h.setInts(kOfxParamHostPropSupportsStringAnimation, {0});
  h.setInts(kOfxParamHostPropSupportsChoiceAnimation, {0});
  h.setInts(kOfxParamHostPropSupportsBooleanAnimation, {0});
  h.setInts(kOfxParamHostPropSupportsCustomAnimation, {0});
  h.setInts(kOfxParamHostPropMaxParameters, {-1});
  h.setInts(kOfxParamHostPropMaxPages, {0});
  h.setInts(kOfxParamHostPropPageRowColumnCount, {0, 0});
  h.setInts(kOfxImageEffectInstancePropSequentialRender, {0});
  // Unlike the flags around it, this property is a string, hence "false" and not 0.
  h.setString(kOfxImageEffectPropOpenGLRenderSupported, "false");
  h.setInts(kOfxImageEffectPropRenderQualityDraft, {0});
  // The handle is the address of hostProps itself, so a plug-in reads the live set and not a copy.
  ofxHost.host = propHandle(&hostProps);
  ofxHost.fetchSuite = fetchSuite;
}

// Name and version must both match exactly, letter case included; otherwise the answer is null and
// no nearby version is offered in its place.
const void* fetchSuite(OfxPropertySetHandle, const char* name, int version) {
  if (!name) return nullptr;
  struct Offered {
    const char* name;
    int version;
    const void* table;
  };
  // A new suite or version needs its own row. The message suite has two because each version has
  // its own table type. The void pointer drops the type, so a row pairing the wrong table with a
  // version would still compile.
  static const Offered offered[] = {
      {kOfxPropertySuite, 1, &propertySuite},
      {kOfxParameterSuite, 1, &parameterSuite},
      {kOfxImageEffectSuite, 1, &imageEffectSuite},
      {kOfxMemorySuite, 1, &memorySuite},
      {kOfxMultiThreadSuite, 1, &multiThreadSuite},
      {kOfxMessageSuite, 1, &messageSuiteV1},
      {kOfxMessageSuite, 2, &messageSuiteV2},
  };
  for (const Offered& o : offered)
    if (o.version == version && std::strcmp(o.name, name) == 0) return o.table;
  return nullptr;
}

}  // namespace tulvo::ofx
