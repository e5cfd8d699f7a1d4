/*
 * Implements the image effect suite on the host's own objects. A handle is the address of an
 * object's PropSet base, so the functions cast it back and work on the Effect or Clip directly.
 * Clips are created by clipDefine and owned by their effect; while a clip has a picture,
 * clipGetImage lends it out as a new Image that the plug-in gives back through clipReleaseImage.
 * The Image owns only its properties, never the pixels. Image memory is a separate heap block with
 * no tie to an effect.
 */
#include "ofx/src/host/effects.h"

#include <new>

namespace tulvo::ofx {

// Uses find, not the index operator, so that asking for an unknown clip does not add an empty slot
// to the map.
Clip* Effect::findClip(const std::string& name) const {
  auto it = clips.find(name);
  return it == clips.end() ? nullptr : it->second.get();
}

std::unique_ptr<Effect> newEffect() { return std::make_unique<Effect>(); }

namespace {

struct ImageMemory {
  std::vector<unsigned char> bytes;
};

// The handle was made from a PropSet pointer, so it has to pass through PropSet again before the
// downcast. The downcast is unchecked: a clip handle passed here would be misread.
Effect* asEffect(OfxImageEffectHandle h) { return static_cast<Effect*>(asProps(h)); }
Clip* asClip(OfxImageClipHandle h) { return static_cast<Clip*>(asProps(h)); }

// A handle is its own property set.
OfxStatus ownProps(OfxImageEffectHandle h, OfxPropertySetHandle* out) {
  if (!h) return kOfxStatErrBadHandle;
  *out = reinterpret_cast<OfxPropertySetHandle>(h);
  return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* out) {
  if (!h) return kOfxStatErrBadHandle;
  *out = paramSetHandle(&asEffect(h)->params);
  return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* out) {
  if (!h || !name) return kOfxStatErrBadHandle;
  // Indexing creates an empty slot for a new name, filled just below. A name defined before keeps
  // its clip and the properties already set on it, and the caller gets the same handle.
  auto& slot = asEffect(h)->clips[name];
  if (!slot) {
    slot = std::make_unique<Clip>();
    slot->name = name;
    slot->setString(kOfxPropType, kOfxTypeClip);
    slot->setString(kOfxPropName, name);
    slot->setInts(kOfxImageClipPropOptional, {0});
  }
  if (out) *out = propHandle(slot.get());
  return kOfxStatOK;
}

// Either out pointer may be null, which lets a caller merely ask whether the clip exists.
OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* props) {
  if (!h || !name) return kOfxStatErrBadHandle;
  Clip* c = asEffect(h)->findClip(name);
  if (!c) return kOfxStatErrUnknown;
  if (clip) *clip = reinterpret_cast<OfxImageClipHandle>(propHandle(c));
  if (props) *props = propHandle(c);
  return kOfxStatOK;
}

OfxStatus clipProps(OfxImageClipHandle h, OfxPropertySetHandle* out) {
  // Clip and effect handles are both PropSet addresses, so the same conversion serves both.
  return ownProps(reinterpret_cast<OfxImageEffectHandle>(h), out);
}

// Time and region are ignored: each call gives the whole picture in a new Image. The caller owns
// that Image until clipReleaseImage.
OfxStatus clipGetImage(OfxImageClipHandle h, OfxTime, const OfxRectD*, OfxPropertySetHandle* out) {
  if (!h) return kOfxStatErrBadHandle;
  Clip* c = asClip(h);
  // A clip without a picture, such as a descriptor's, has nothing to lend.
  if (!c->picture) return kOfxStatFailed;
  auto image = std::make_unique<Image>();
  image->setString(kOfxPropType, kOfxTypeImage);
  image->typed(kOfxImagePropData, 'p').pointers = {static_cast<void*>(c->picture)};
  image->setInts(kOfxImagePropBounds, {0, 0, c->width, c->height});
  image->setInts(kOfxImagePropRegionOfDefinition, {0, 0, c->width, c->height});
  // A pixel is four floats of 4 bytes, so a row 2 pixels wide takes 32 bytes, with no padding.
  image->setInts(kOfxImagePropRowBytes, {c->width * 16});
  image->setString(kOfxImageEffectPropPixelDepth, kOfxBitDepthFloat);
  image->setString(kOfxImageEffectPropComponents, kOfxImageComponentRGBA);
  image->setString(kOfxImageEffectPropPreMultiplication, kOfxImageAlphaPremultiplied);
  image->setDoubles(kOfxImagePropPixelAspectRatio, {1.0});
  image->setDoubles(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  image->setString(kOfxImagePropField, kOfxFieldNone);
  image->setString(kOfxImagePropUniqueIdentifier, c->name);
  *out = propHandle(image.release());
  return kOfxStatOK;
}

OfxStatus clipReleaseImage(OfxPropertySetHandle h) {
  // Frees the property set alone; other images of the clip and the pixels they point at stay as
  // they are. A null handle does nothing.
  delete static_cast<Image*>(asProps(h));
  return kOfxStatOK;
}

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle h, OfxTime, OfxRectD* bounds) {
  if (!h) return kOfxStatErrBadHandle;
  *bounds = {0, 0, double(asClip(h)->width), double(asClip(h)->height)};
  return kOfxStatOK;
}

// The host never asks a plug-in to stop.
int neverAbort(OfxImageEffectHandle) { return 0; }

OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t nBytes, OfxImageMemoryHandle* out) {
  auto* memory = new (std::nothrow) ImageMemory;
  if (!memory) return kOfxStatErrMemory;
  // A std::bad_alloc from the resize is turned into a status here, after the half-made block is
  // freed, because the caller is a plug-in behind a C interface.
  try {
    memory->bytes.resize(nBytes);
  } catch (const std::bad_alloc&) {
    delete memory;
    return kOfxStatErrMemory;
  }
  *out = reinterpret_cast<OfxImageMemoryHandle>(memory);
  return kOfxStatOK;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle h) {
  delete reinterpret_cast<ImageMemory*>(h);
  return kOfxStatOK;
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle h, void** out) {
  if (!h) return kOfxStatErrBadHandle;
  // A block of zero bytes locks to null, still with kOfxStatOK.
  auto* memory = reinterpret_cast<ImageMemory*>(h);
  *out = memory->bytes.empty() ? nullptr : memory->bytes.data();
  return kOfxStatOK;
}

// Locking only hands out the address, and the vector is not resized after allocation, so there is
// nothing to undo.
OfxStatus imageMemoryUnlock(OfxImageMemoryHandle) { return kOfxStatOK; }

}  // namespace

// The entries are matched by position, so their order must follow the members of
// OfxImageEffectSuiteV1.
const OfxImageEffectSuiteV1 imageEffectSuite = {
    ownProps,        getParamSet,  clipDefine,       clipGetHandle,   clipProps,
    clipGetImage,    clipReleaseImage, clipGetRegionOfDefinition, neverAbort,
    imageMemoryAlloc, imageMemoryFree, imageMemoryLock, imageMemoryUnlock,
};

}  // namespace tulvo::ofx
