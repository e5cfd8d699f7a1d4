// The native host layer's three entry points, called by the request loop
// on its one thread. Texts they return are the caller's until it gives
// them back through vst_free.
#pragma once

#include <cstdint>

extern "C" {

// Scans the LF-separated places (null counts as none) and returns the
// whole plug-in list as a JSON array.
char* vst_scan(const char* search);

// Runs frames samples of the two input planes through the plug-in into the
// output planes; null on success, else the error text.
char* vst_render(const char* id, const char* params, double rate, std::int32_t frames,
                 const float* inL, const float* inR, float* outL, float* outR);

void vst_free(char* text);
}
