/*
 * Carries out the page's viewer commands on viewers kept by id in one shared registry. Opening one
 * puts a ViewerLayer into the window, picks a pixel format, registers the viewer and starts a
 * detached render thread that draws into the layer; later commands look it up by id. Commands that
 * run on their own thread reach GTK through onUi, which waits, or PostToUi, which does not.
 * childMu guards a viewer's area pointer and mu its state, and neither is held while waiting for
 * the UI thread.
 */
#include "shell/app/viewer_commands.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <charconv>
#include <cmath>
#include <future>
#include <thread>

#include "shell/app/viewer_layer.h"
#include "shell/viewer/viewers.h"

namespace tulvo::shell {
namespace {

using namespace std::chrono_literals;

Viewers& viewers() {
  // Built at the first call; the language makes that first call single even when the UI thread and
  // a command thread arrive together.
  static Viewers all;
  return all;
}

IpcAnswer fail(std::string text) { return {nullptr, std::move(text)}; }

// Runs work on the UI thread and waits for its answer at most 5 s.
template <class T>
errs::Result<T> onUi(std::function<T()> work) {
  // The task shares the promise because it may still run after the wait below has given up. Never
  // call this on the UI thread: the task could not start until the wait ended, so every call would
  // lose 5 s and fail.
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  PostToUi([promise, work = std::move(work)] { promise->set_value(work()); });
  if (answer.wait_for(5s) != std::future_status::ready)
    return errs::Error("the window did not answer");
  // A task destroyed before it ran breaks its promise, which get() reports as a future_error; the
  // caller hears the same text as for a timeout.
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return errs::Error("the window did not answer");
  }
}

// UI thread.
GtkWidget* windowOf(const std::string& label) {
  auto it = TheApp().views.find(label);
  return it == TheApp().views.end() ? nullptr : it->second.window;
}

// The area, while it is still one of the window's layers.
GtkWidget* liveArea(const std::string& label, void* child) {
  // The child is only compared by address until it is found among the layer's children, so a
  // pointer left over from a closed window yields null and is not followed.
  GtkWidget* window = windowOf(label);
  GtkWidget* layer = window ? viewer_layer_of(window) : nullptr;
  if (!layer) return nullptr;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(layer));
  GtkWidget* found = g_list_find(kids, child) ? static_cast<GtkWidget*>(child) : nullptr;
  // Frees the list alone; the widgets in it still belong to the container.
  g_list_free(kids);
  return found;
}

// Carries both outcomes through the one value onUi returns, so that a missing window can be told
// from a window that has no viewers' layer.
struct Made {
  std::shared_ptr<ViewerLayer> layer;
  std::string error;
};

errs::Result<std::shared_ptr<ViewerLayer>> makeViewerWindow(const std::string& label) {
  auto made = onUi<Made>([label]() -> Made {
    GtkWidget* window = windowOf(label);
    if (!window) return {nullptr, "no window " + label};
    return {ViewerLayer::Add(window), ""};
  });
  if (!made) return made.error();
  if (!made->error.empty()) return errs::Error(made->error);
  if (!made->layer) return errs::Error("the viewer's window could not be made");
  return made->layer;
}

// Page pixels to the window's, halves away from zero, saturated.
int toPixels(double v) {
  // The range checks come before the cast, because converting a double that does not fit an int is
  // undefined. So -2.5 gives -3, 1e12 gives INT32_MAX and NaN gives 0.
  const double r = std::round(v);
  if (std::isnan(r)) return 0;
  if (r <= -2147483648.0) return INT32_MIN;
  if (r >= 2147483647.0) return INT32_MAX;
  return int(r);
}

errs::Status moveViewerWindow(void* child, const std::string& label, double x, double y, double w,
                              double h, bool shown) {
  // Everything is captured by value, since the task can outlive this call when the wait times out.
  // An empty string means success.
  auto moved = onUi<std::string>([=]() -> std::string {
    GtkWidget* area = liveArea(label, child);
    if (!area) return "no window " + label;
    // GTK places widgets in the page's own pixels; its scale factor maps them.
    gtk_fixed_move(GTK_FIXED(gtk_widget_get_parent(area)), area, toPixels(x), toPixels(y));
    // GTK reads a request of -1 as no request at all, so sizes are raised to at least 1: a width
    // of 0.4 rounds to 0 and becomes 1.
    gtk_widget_set_size_request(area, std::max(1, toPixels(w)), std::max(1, toPixels(h)));
    gtk_widget_set_visible(area, shown);
    return "";
  });
  if (!moved) return moved.error();
  if (!moved->empty()) return errs::Error(*moved);
  return {};
}

void dropViewerWindow(void* child, const std::string& label) {
  (void)onUi<bool>([=] {
    // When the window went first, its area went with it and nothing is left to do. Otherwise
    // destroying the area also wakes a render thread that waits in Present.
    if (GtkWidget* area = liveArea(label, child)) gtk_widget_destroy(area);
    return true;
  });
}

void closeAndDrop(Viewer& v, const std::string& label) {
  v.close();
  void* child;
  {
    std::lock_guard l(v.childMu);
    // Swapping in null under the lock gives the area to one caller only, even if two threads close
    // the same viewer.
    child = std::exchange(v.child, nullptr);
  }
  if (child) dropViewerWindow(child, label);
}

IpcAnswer viewerOpen(const std::string& label, const std::string& id) {
  // Opening an id that is in use replaces its viewer, so the old area is removed before a new one
  // is made.
  if (auto old = viewers().get(id)) closeAndDrop(**old, label);
  // This and the GPU check come before any widget exists, so a refusal has no new area to clean
  // up.
  if (!web_composites())
    return fail("the page is drawn without compositing, so no viewer shows under it");
  auto gpu = viewer_gpu();
  if (!gpu) return fail(gpu.error().message());
  auto v = std::make_shared<Viewer>();
  auto layer = makeViewerWindow(label);
  if (!layer) return fail(layer.error().message());
  const auto offered = (*layer)->Formats();
  auto format = ChooseFormat(offered);
  if (!format) {
    // The area already sits in the window at this point and no viewer refers to it yet, so it has
    // to be taken out here.
    dropViewerWindow((*layer)->Area(), label);
    return fail("the display takes no form the viewer draws");
  }
  {
    // The area is set before the viewer is registered, so a command that finds the id also finds
    // the area.
    std::lock_guard l(v->childMu);
    v->child = (*layer)->Area();
  }
  viewers().put(id, v);
  try {
    // The thread holds its own references to the viewer and the layer, so both last until the loop
    // returns, even after the id is taken from the registry.
    std::thread([v, target = *layer] {
      pthread_setname_np(pthread_self(), "viewer");
      viewer_render_loop(v, target);
    }).detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return {nlohmann::json{{"deep", *format == ViewFormat::Rgb10a2Unorm},
                         {"format", FormatName(*format)},
                         {"hdr", false}},
          std::nullopt};
}

IpcAnswer viewerPlace(const std::string& label, const nlohmann::json& a) {
  auto v = viewers().get(a["id"]);
  if (!v) return fail(v.error().message());
  const double x = a["x"], y = a["y"], w = a["w"], h = a["h"], scale = a["scale"];
  const bool shown = a["shown"];
  {
    // An unchanged placement answers at once and spares the round trip to the UI thread.
    std::lock_guard l((*v)->mu);
    const ViewerState& s = (*v)->state;
    if (s.x == x && s.y == y && s.w == w && s.h == h && s.shown == shown && s.scale == scale)
      return {};
  }
  void* child;
  {
    std::lock_guard l((*v)->childMu);
    child = (*v)->child;
  }
  // The widget moves first and place() follows only on success, so a failed move returns its error
  // before the viewer is told the new rectangle.
  if (child)
    if (auto st = moveViewerWindow(child, label, x, y, w, h, shown); !st)
      return fail(st.error().message());
  (*v)->place(x, y, w, h, scale, shown);
  return {};
}

IpcAnswer viewerInfo(const std::string& id) {
  auto v = viewers().get(id);
  if (!v) return fail(v.error().message());
  std::string native = "no view";
  {
    std::lock_guard l((*v)->childMu);
    if ((*v)->child) {
      // Two hex digits for each byte of a pointer, 16 on a 64-bit system, and one spare. to_chars
      // writes no terminator, so the string is built from the range it filled.
      char hex[2 * sizeof(void*) + 1];
      auto end =
          std::to_chars(hex, hex + sizeof hex, reinterpret_cast<uintptr_t>((*v)->child), 16).ptr;
      native = "child window 0x" + std::string(hex, end);
    }
  }
  // Taken after childMu has been released, so the two locks are never nested here.
  std::lock_guard l((*v)->mu);
  const ViewerState& s = (*v)->state;
  return {nlohmann::json{{"ask", s.ask},
                         {"attached", s.file != nullptr},
                         {"dir", s.dir},
                         {"error", s.error},
                         {"frame", s.frame},
                         {"frame_size", {s.width, s.height}},
                         {"native", native},
                         {"presented", s.presented},
                         {"rect", {s.x, s.y, s.w, s.h}},
                         {"scale", s.scale},
                         {"shown", s.shown}},
          std::nullopt};
}

IpcAnswer viewerBackdrop(const std::string& label, const nlohmann::json& a) {
  const int r = a["r"], g = a["g"], b = a["b"];
  // Nothing waits for this task: the command answers success even if the window has gone by the
  // time it runs.
  PostToUi([label, r, g, b] {
    GtkWidget* window = windowOf(label);
    if (!window) return;
    // The provider is kept on the window, so later colours reload the same one instead of stacking
    // a new provider for each call.
    auto* css = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(window), "tulvo-backdrop"));
    if (!css) {
      css = gtk_css_provider_new();
      gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      // Hands the reference from gtk_css_provider_new to the window, which drops it when it is
      // finalized.
      g_object_set_data_full(G_OBJECT(window), "tulvo-backdrop", css, g_object_unref);
    }
    const std::string rule = "window { background-color: rgb(" + std::to_string(r) + "," +
                             std::to_string(g) + "," + std::to_string(b) + "); }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  });
  return {};
}

}  // namespace

// Must agree with the branches of run_viewer_async, whose last one closes the viewer for any
// command it does not name: a command added here alone would act as a close.
bool viewer_runs_async(const std::string& command) {
  return command == "viewer_open" || command == "viewer_place" || command == "viewer_close" ||
         command == "viewer_info" || command == "viewer_backdrop";
}

std::optional<IpcAnswer> run_viewer_command(const std::string& command,
                                            const nlohmann::json& args) {
  if (command == "viewer_attach") {
    auto v = viewers().get(args["id"]);
    if (!v) return fail(v.error().message());
    auto file = ViewFile::Open(args["file"].get<std::string>());
    if (!file) return fail(file.error().message());
    (*v)->attach(std::move(*file));
    return IpcAnswer{};
  }
  if (command == "viewer_frame") {
    auto v = viewers().get(args["id"]);
    if (!v) return fail(v.error().message());
    (*v)->show(args["ask"], args["frame"], args["dir"]);
    return IpcAnswer{};
  }
  // Tells the caller that the command is not one of these two, unlike the empty IpcAnswer above,
  // which means it succeeded.
  return std::nullopt;
}

void run_viewer_async(const std::string& label, const std::string& command, nlohmann::json args,
                      std::function<void(IpcAnswer)> done) {
  std::thread([label, command, args = std::move(args), done = std::move(done)] {
    // Left empty, which reads as success, when a close finds no viewer under the id.
    IpcAnswer answer;
    if (command == "viewer_open")
      answer = viewerOpen(label, args["id"]);
    else if (command == "viewer_place")
      answer = viewerPlace(label, args);
    else if (command == "viewer_info")
      answer = viewerInfo(args["id"]);
    else if (command == "viewer_backdrop")
      answer = viewerBackdrop(label, args);
    else if (auto v = viewers().take(args["id"]))
      closeAndDrop(*v, label);
    PostToUi([done, answer = std::move(answer)] { done(answer); });
  }).detach();
}

}  // namespace tulvo::shell
