// Where the request loop meets the host layer. Texts handed back are
// NUL-terminated copies on the general heap, released with freeText.
#pragma once

#include <cstdint>

namespace tulvo::ofx {

// The folders and library files to search, joined by LF; answers the JSON
// array of every plug-in record known so far.
char* scanPlugins(const char* folders);

// What a plug-in is told of the picture's place: the timeline's frame rate,
// the project (output) size and the picture's scale against it.
struct RenderSetting {
  double fps = 24;
  int32_t projectWidth = 0;  // 0: the picture's own size
  int32_t projectHeight = 0;
  double scaleX = 1, scaleY = 1;
};

// Runs one picture through a plug-in: width × height RGBA floats, top row
// first, at input and output. Answers null when the output was written,
// else why not.
char* renderPlugin(const char* id, const char* paramText, int32_t width, int32_t height,
                   const float* input, float* output, double time,
                   const RenderSetting& setting = {});

void freeText(char* text);

// Called, from a signal handler, when a plug-in writes outside the pictures
// of a render; the process then ends. It may only make system calls.
using PictureFault = void (*)();
void onPictureFault(PictureFault report);

// A heap copy of the text, as the two calls above hand them over.
char* heapText(const char* text, size_t length);

}  // namespace tulvo::ofx
