// Moving pictures between SDR Rec.709 and the two HDR encodings of
// Rec.2100. PQ's linear light is 1.0 at 10000 cd/m²; SDR white lands at
// 203 cd/m² and HLG's nominal peak is 1000 cd/m² with system gamma 1.2.
#pragma once

#include <array>
#include <functional>

#include "internal/text/pic.h"

namespace tulvo::deliver {

// SMPTE ST 2084, between linear light and its code value.
double pqEncode(double linear);
double pqDecode(double code);

// HLG's OETF, between scene light (0..1) and its code value.
double hlgOETF(double scene);
double hlgInverse(double code);

using RGB = std::array<float, 3>;

// Non-premultiplied colours from one encoding to another: SDR Rec.709
// (clamped to 0..1) into PQ Rec.2020, HLG into PQ, PQ into HLG.
RGB SDRToPQ(float r, float g, float b);
RGB HLGToPQ(float r, float g, float b);
RGB PQToHLG(float r, float g, float b);

// The BT.1886 display gamma sampled at 4097 points: entry i is
// (i/4096)^2.4.
const std::array<float, 4097>& linearTable();

// Maps every pixel of the picture with alpha above 0 through the mapping,
// unpremultiplied and premultiplied again, over worker tasks; alpha and
// transparent pixels stay as they are. The mapping is called from several
// tasks at once.
void HDRMapPic(text::Pic& pic, const std::function<RGB(float, float, float)>& mapping);

}  // namespace tulvo::deliver
