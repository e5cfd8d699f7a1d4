// A window's native viewers on Linux: X draws child windows over their
// parent and never blends them, so each viewer is a layer under the web
// view in an overlay, painted from the pixels its render thread drew.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/viewer/viewers.h"

typedef struct _GtkWidget GtkWidget;

namespace tulvo::shell {

// The window's content: the viewers' layer with the web view over it.
GtkWidget* viewer_layers(GtkWidget* web);
// The viewers' layer of a window made with viewer_layers.
GtkWidget* viewer_layer_of(GtkWidget* window);
// Whether the web view composites the page over the layer: drawn without
// compositing it overwrites every pixel it covers, the clear ones too.
bool web_composites();

class ViewerLayer : public ViewerTarget, public std::enable_shared_from_this<ViewerLayer> {
 public:
  // The drawing area and its layer, added hidden at 1 × 1 to the window's
  // layer (UI thread); the area holds the layer until it is destroyed.
  static std::shared_ptr<ViewerLayer> Add(GtkWidget* window);

  std::vector<ViewFormat> Formats() const override { return formats_; }
  // Waits for the last pixels to be painted, at most a moment: a hidden
  // layer paints nothing.
  errs::Status Present(std::span<const uint8_t> pixels, uint32_t w, uint32_t h) override;

  GtkWidget* Area() const { return area_; }  // UI thread

 private:
  static int onDraw(GtkWidget* area, void* cr, void* self);
  static void onDestroy(GtkWidget* area, void* self);

  GtkWidget* area_ = nullptr;
  std::vector<ViewFormat> formats_;
  bool deep_ = false;
  std::mutex mu_;
  std::condition_variable painted_;
  bool waiting_ = false, gone_ = false;
  std::vector<uint8_t> pixels_;
  uint32_t w_ = 0, h_ = 0;
};

}  // namespace tulvo::shell
