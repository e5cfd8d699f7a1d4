// The host record a plug-in first meets: the host's properties and the
// suite lookup, set up once per process.
#pragma once

#include "ofx/src/host/props.h"

namespace tulvo::ofx {

extern PropSet hostProps;
extern OfxHost ofxHost;

void initHost();
const void* fetchSuite(OfxPropertySetHandle host, const char* name, int version);

}  // namespace tulvo::ofx
