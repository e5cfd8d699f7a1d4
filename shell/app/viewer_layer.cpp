/*
 * Paints a viewer's pixels in a GTK drawing area beneath the web view. The render thread calls
 * Present, which copies a frame under mu_ and posts a redraw; onDraw then scales it to the area on
 * the UI thread and clears waiting_, which lets the next Present go on. Once the area is
 * destroyed, gone_ makes Present drop its frames. The pixels and flags are shared under mu_, while
 * area_ is used on the UI thread.
 */
#include "shell/app/viewer_layer.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "shell/app/app.h"

namespace tulvo::shell {

GtkWidget* viewer_layers(GtkWidget* web) {
  GtkWidget* overlay = gtk_overlay_new();
  // The fixed container is the overlay's main child, which is how viewer_layer_of finds it again;
  // the web view is added as an overlay child and so lies on top.
  gtk_container_add(GTK_CONTAINER(overlay), gtk_fixed_new());
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), web);
  return overlay;
}

GtkWidget* viewer_layer_of(GtkWidget* window) {
  // The layers lie under the window's menu bar, beside it in its box.
  GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(window));
  // Without a box the window's child is taken as the overlay itself; with neither, the result is
  // null.
  if (overlay && GTK_IS_BOX(overlay)) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(overlay));
    overlay = nullptr;
    for (GList* k = kids; k; k = k->next)
      if (GTK_IS_OVERLAY(k->data)) overlay = GTK_WIDGET(k->data);
    g_list_free(kids);
  }
  return overlay && GTK_IS_OVERLAY(overlay) ? gtk_bin_get_child(GTK_BIN(overlay)) : nullptr;
}

bool web_composites() {
  // WebKit's own reading of its switch: any value but "0" turns it off.
  const char* off = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  return !off || std::strcmp(off, "0") == 0;
}

std::shared_ptr<ViewerLayer> ViewerLayer::Add(GtkWidget* window) {
  GtkWidget* layer = viewer_layer_of(window);
  if (!layer) return nullptr;
  auto self = std::make_shared<ViewerLayer>();
  self->area_ = gtk_drawing_area_new();
  GdkVisual* visual = gtk_widget_get_visual(window);
  // A depth of 30 means ten bits for each of three colours. onDraw picks its cairo format by the
  // same flag.
  self->deep_ = visual && gdk_visual_get_depth(visual) >= 30;
  self->formats_ = self->deep_ ? std::vector{ViewFormat::Rgb10a2Unorm, ViewFormat::Bgra8Unorm}
                               : std::vector{ViewFormat::Bgra8Unorm};
  gtk_widget_set_size_request(self->area_, 1, 1);
  // Keeps the area hidden when the window calls gtk_widget_show_all; it appears only when shown by
  // name.
  gtk_widget_set_no_show_all(self->area_, TRUE);
  // This reference belongs to the destroy connection and is deleted with it. It keeps the layer
  // alive for onDraw, which gets only a raw pointer.
  auto* hold = new std::shared_ptr<ViewerLayer>(self);
  g_signal_connect(self->area_, "draw", G_CALLBACK(onDraw), self.get());
  g_signal_connect_data(
      self->area_, "destroy", G_CALLBACK(onDestroy), hold,
      [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<ViewerLayer>*>(p); },
      GConnectFlags(0));
  gtk_fixed_put(GTK_FIXED(layer), self->area_, 0, 0);
  return self;
}

errs::Status ViewerLayer::Present(std::span<const uint8_t> pixels, uint32_t w, uint32_t h) {
  {
    std::unique_lock l(mu_);
    // If 100 ms pass without a paint, the frame still waiting is overwritten, so the newest one
    // wins.
    painted_.wait_for(l, std::chrono::milliseconds(100), [&] { return !waiting_ || gone_; });
    if (gone_) return {};
    pixels_.assign(pixels.begin(), pixels.end());
    w_ = w, h_ = h;
    waiting_ = true;
  }
  PostToUi([self = shared_from_this()] {
    // The task keeps the layer alive, but the area may have been destroyed since it was posted.
    if (!self->area_) return;
    gtk_widget_queue_draw(self->area_);
    // The web view over it paints again only when queued whole: with the
    // area alone, what the page drew over the picture would be lost.
    GtkWidget* layer = gtk_widget_get_parent(self->area_);
    GList* kids = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(layer)));
    for (GList* k = kids; k; k = k->next)
      if (k->data != layer) gtk_widget_queue_draw(GTK_WIDGET(k->data));
    g_list_free(kids);
  });
  return {};
}

int ViewerLayer::onDraw(GtkWidget* area, void* context, void* data) {
  auto* self = static_cast<ViewerLayer*>(data);
  auto* cr = static_cast<cairo_t*>(context);
  // Held through the whole paint, because the cairo surface reads pixels_ in place and Present
  // must not refill it meanwhile.
  std::lock_guard l(self->mu_);
  if (self->pixels_.empty()) return FALSE;
  const cairo_format_t form = self->deep_ ? CAIRO_FORMAT_RGB30 : CAIRO_FORMAT_ARGB32;
  // Both formats take 4 bytes a pixel, so a row of 1920 pixels has a stride of 7680.
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      self->pixels_.data(), form, int(self->w_), int(self->h_), int(self->w_) * 4);
  // A frame 1920 wide in an area 960 wide is drawn at 0.5.
  const double sx = double(gtk_widget_get_allocated_width(area)) / self->w_;
  const double sy = double(gtk_widget_get_allocated_height(area)) / self->h_;
  cairo_save(cr);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
  self->waiting_ = false;
  self->painted_.notify_all();
  return TRUE;
}

void ViewerLayer::onDestroy(GtkWidget*, void* data) {
  auto& self = **static_cast<std::shared_ptr<ViewerLayer>*>(data);
  std::lock_guard l(self.mu_);
  self.area_ = nullptr;
  // Ends the wait in Present at once instead of after its time limit.
  self.gone_ = true;
  self.painted_.notify_all();
}

}  // namespace tulvo::shell
