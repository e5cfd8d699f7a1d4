// The picture decoding kernels: packed RGBA bytes or raw YUV planes into the
// "pic" slot as premultiplied float pixels.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/recording.h"
#include "gpu/src/engine/render_engine.h"
#include "internal/errs/error.h"
#include "internal/gpu/wire/form.h"

namespace tulvo::gpu {

// "a {w}×{h} picture is more than this GPU holds in one buffer" when its
// w × h × 16 float bytes do not fit one binding (or 64 bits).
errs::Status PictureFits(const RenderEngine& engine, std::uint32_t w, std::uint32_t h);

// bytes: w × h pixels of 4 (fmt 0) or 8 bytes, as the picture lies in the
// shared file; queued into "raw", decoded into "pic".
errs::Status UnpackPass(RenderEngine& engine, Recording& rec, const Unpack& un,
                        std::span<const std::byte> bytes);

// "a {w}×{h} picture has no pixels" when w or h is 0: there is nothing to
// read, and a binding of no bytes would end the program.
errs::Status HasPixels(std::uint32_t w, std::uint32_t h);

// Refuses a form the unyuv kernel would misread: samples of other than 1
// or 2 bytes, chroma subsampled by more than half, or a plane of the w × h
// picture whose rows are longer than its stride or that ends past `size`.
errs::Status YuvFormFits(const Form& form, std::uint32_t w, std::uint32_t h);

// The unyuv block of a w × h picture laid out as the form says.
Yv YvOf(const Form& form, std::uint32_t w, std::uint32_t h);
// The unyuv features (YuvFeature) of the block.
std::uint32_t YuvFeatures(const Yv& yv);

// bytes: the whole YUV picture (its form's size), read where it lies when
// inPlace binds them (whole 16-byte texels), else padded with zeros to whole
// texels in "raw"; decoded into "pic", in 16-bit channels where the device
// reads them, else in floats: the picture's binding for the place kernel.
// With onto, an empty canvas that the opaque picture is, pixel for pixel,
// it is decoded there instead.
errs::Result<Bind> UnyuvPass(RenderEngine& engine, Recording& rec, Yv yv,
                             std::span<const std::byte> bytes, std::optional<Bind> inPlace = {},
                             std::optional<Bind> onto = {});

}  // namespace tulvo::gpu
