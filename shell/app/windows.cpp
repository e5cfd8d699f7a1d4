// Windows of one web view each, their pages and the bridge of the page to
// the shell, over GTK and WebKitGTK.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <openssl/rand.h>

#include <utility>

#include <boost/url/parse.hpp>

#include "shell/app/app.h"
#include "shell/app/appearance.h"
#include "shell/app/crash.h"
#include "shell/app/language.h"
#include "shell/app/menus.h"
#include "shell/app/notices.h"
#include "shell/app/page_url.h"
#include "shell/app/viewer_layer.h"
#include "shell/service/backend_client.h"
#include "shell/service/service_calls.h"

namespace tulvo::shell {

namespace {

// Takes ownership of the function PostToUi allocated and frees it after the call. G_SOURCE_REMOVE
// is essential: a second run would use the freed pointer.
gboolean runPosted(gpointer data) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  (*task)();
  return G_SOURCE_REMOVE;
}

// Goes by the ending alone and respects case. The order of the tests does not matter, since
// "/a.json" does not end with ".js".
const char* mimeOf(std::string_view path) {
  auto ends = [&](std::string_view ext) { return path.ends_with(ext); };
  if (ends(".html")) return "text/html";
  if (ends(".js") || ends(".mjs")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".json")) return "application/json";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".wasm")) return "application/wasm";
  return "application/octet-stream";
}

// tulvo://tulvo.localhost/…: the built-in page files.
void servePage(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  auto& app = TheApp();
  // The path says nothing of the host, so the whole address is checked first: the same path under
  // another host is answered as not found.
  auto bytes = std::string_view(webkit_uri_scheme_request_get_uri(request)).starts_with(kStartPage)
                   ? app.context.pages.Read(path)
                   : std::nullopt;
  if (!bytes) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file");
    webkit_uri_scheme_request_finish_error(request, err);
    // WebKit takes its own copy of the error, so this one is freed here.
    g_error_free(err);
    return;
  }
  // WebKit reads the stream after this function has returned, and the stream does not copy its
  // memory. The string is therefore attached to the stream and deleted with it, which is why the
  // stream's own free function does nothing.
  auto* copy = new std::string(std::move(*bytes));
  GInputStream* stream = g_memory_input_stream_new_from_data(
      copy->data(), static_cast<gssize>(copy->size()), [](gpointer) {});
  g_object_set_data_full(G_OBJECT(stream), "bytes", copy,
                         [](gpointer p) { delete static_cast<std::string*>(p); });
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(copy->size()));
  webkit_uri_scheme_response_set_content_type(response, mimeOf(path));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              app.context.pages.Policy().c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes over the headers, so they are not freed here, while the response and the
  // stream below give up the references made in this function.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void setupWebContext() {
  // The default web context serves the whole process, so the scheme is registered once, however
  // many windows open. A plain flag is enough, as windows are made on the UI thread.
  static bool done = false;
  if (done) return;
  done = true;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "tulvo", servePage, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tulvo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tulvo");
}

// The page's side of the bridge: window.__tulvoShell as the page expects
// it, each call one message whose reply is {"ok": value} or {"error": text}.
// The key a message carries is known to the top frame's bridge alone, so
// no other frame of the page (an embedded page of another site) can call.
std::string bridgeScript(const std::string& label, const std::string& key) {
  // The key and the label go in as JSON text, which is also a quoted and escaped script literal. A
  // left press starts a drag only on the marked element itself, or on anything inside it when the
  // mark is "deep"; a second press in quick succession, detail 2, toggles maximize instead.
  return R"JS((() => {
  const key = )JS" +
         nlohmann::json(key).dump() + R"JS(;
  const post = (command, args) =>
    window.webkit.messageHandlers.tulvo
      .postMessage(JSON.stringify({ command, args: args === undefined ? {} : args, key }))
      .then((text) => {
        const answer = JSON.parse(text);
        if ("error" in answer) throw answer.error;
        return answer.ok;
      });
  Object.defineProperty(window, "__tulvoShell", {
    value: Object.freeze({ invoke: post, metadata: Object.freeze({ currentWindow: Object.freeze({ label: )JS" +
         nlohmann::json(label).dump() + R"JS( }) }) }),
  });
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    const region = e.target instanceof Element ? e.target.closest("[data-shell-drag]") : null;
    if (!region) return;
    if (region !== e.target && region.getAttribute("data-shell-drag") !== "deep") return;
    post(e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging").catch(() => {});
  }, true);
})();)JS";
}

// The shell's own pages get the language and theme they start in.
std::string startScripts() {
  // Encoded twice on purpose: this dump gives the JSON text to be stored, such as
  // {"language":"ja"}, and the dump below turns that text into a script string. The try blocks let
  // the page go on when storage is refused.
  std::string language = nlohmann::json({{"language", current_language()}}).dump();
  std::string theme = nlohmann::json({{"theme", "system"}}).dump();
  return "if (location.protocol === 'tulvo:' && location.hostname === 'tulvo.localhost') {\n"
         "  try { localStorage.setItem('tulvo-editor:language', " +
         nlohmann::json(language).dump() +
         "); } catch (e) {}\n"
         "  try { localStorage.setItem('tulvo-editor:theme', " +
         nlohmann::json(theme).dump() +
         "); } catch (e) {}\n"
         "}\n";
}

std::string randomKey() {
  unsigned char bytes[16];
  // A failure goes to fatal, so a window is never opened with a key made of unfilled bytes.
  if (RAND_bytes(bytes, sizeof bytes) != 1) fatal("no random bytes for a window's bridge");
  static const char hex[] = "0123456789abcdef";
  std::string out;
  // High half first: 0xaf becomes "af", and 16 bytes give 32 characters.
  for (unsigned char b : bytes) out += {hex[b >> 4], hex[b & 15]};
  return out;
}

// Compares the parsed parts and not a prefix, so a longer host that merely begins with
// tulvo.localhost does not match. An address with a port, or one that cannot be parsed, such as
// the empty one of an unknown window, is not local.
bool isLocal(std::string_view uri) {
  auto parsed = boost::urls::parse_absolute_uri(uri);
  return parsed && parsed->scheme() == "tulvo" && parsed->encoded_host() == "tulvo.localhost" &&
         !parsed->has_port();
}

void sendAnswer(WebKitScriptMessageReply* reply, JSCContext* context, const IpcAnswer& result) {
  nlohmann::json answer;
  // An error takes precedence: a value beside it is not sent.
  if (result.error)
    answer = {{"error", *result.error}};
  else
    answer = {{"ok", result.value}};
  JSCValue* out = jsc_value_new_string(context, answer.dump().c_str());
  webkit_script_message_reply_return_value(reply, out);
  g_object_unref(out);
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer data) {
  std::string label = static_cast<const char*>(data);
  gchar* text = jsc_value_to_string(value);
  // Parsing without exceptions turns bad text into a discarded value, which is no object and so
  // fails the check below.
  auto call = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  auto view = TheApp().views.find(label);
  // The key is compared with the one stored for this very window, so a key from one window does
  // not work in another, nor does any once the window has left views.
  bool fromBridge = view != TheApp().views.end() && call.is_object() && call.contains("key") &&
                    call["key"].is_string() && call["key"].get<std::string>() == view->second.key;
  JSCContext* context = jsc_value_get_context(value);
  if (!fromBridge || !call.contains("command") || !call["command"].is_string()) {
    // Refused calls are answered too, so the promise in the page settles instead of hanging.
    sendAnswer(reply, context, {nullptr, "the call did not come from the window's page", {}});
    return TRUE;
  }
  auto result = dispatch(label, call["command"].get<std::string>(),
                         call.contains("args") ? call["args"] : nlohmann::json::object());
  if (!result.later) {
    sendAnswer(reply, context, result);
    return TRUE;
  }
  // The reply and its script context stay alive until the answer comes.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  // The callback must run exactly once. It gives back both references, so a second run would use a
  // released reply, and without any run they would be kept for good.
  result.later([reply, context](IpcAnswer later) {
    sendAnswer(reply, context, later);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
  return TRUE;
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  // TRUE stops GTK from destroying the window, so on_close_requested has the last word on a close
  // by the user.
  return on_close_requested(static_cast<const char*>(data)) ? TRUE : FALSE;
}

gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  forget_unread(static_cast<const char*>(data));
  // FALSE lets GTK go on with its own handling of the focus.
  return FALSE;
}

void onDestroy(GtkWidget*, gpointer data) {
  // A copy, because the string behind data is freed when this signal's connection goes away.
  std::string label = static_cast<const char*>(data);
  auto& app = TheApp();
  // Removed first, so the code below and whatever it calls no longer find the dying window, and
  // the test for the last window counts only the others.
  app.views.erase(label);
  forget_unread(label);
  {
    std::lock_guard l(app.shell.pagesMu);
    app.shell.pages.erase(label);
  }
  // While the shell quits, asks or stays in the background, the window's entry is kept and nothing
  // is saved from here, so the list of windows outlives the windows themselves.
  if (!app.shell.quitting && !app.shell.asking && !app.shell.background) {
    {
      std::lock_guard l(app.shell.windowsMu);
      app.shell.windows.erase(label);
    }
    save_windows();
  }
  if (app.views.empty()) on_last_window_closed();
}

}  // namespace

// May be called from any thread. Tasks run on the main loop in the order they were posted and
// never inside this call, not even when the caller is already on the UI thread.
void PostToUi(std::function<void()> task) {
  g_idle_add(runPosted, new std::function<void()>(std::move(task)));
}

std::string window_uri(const std::string& label) {
  auto it = TheApp().views.find(label);
  if (it == TheApp().views.end()) return "";
  const char* uri = webkit_web_view_get_uri(it->second.web);
  // The address is null until something has been loaded, and a std::string must not be built from
  // null.
  return uri ? uri : "";
}

// Whether the window's page is one of the shell's own.
bool window_is_local(const std::string& label) { return isLocal(window_uri(label)); }

// Makes the window, its bridge and its page, and returns the new label. The word names the page to
// show and is also remembered, so that the window can find its page again after a change of
// backend.
errs::Result<std::string> open_window(const std::string& word, std::optional<WindowPlace> place) {
  auto& app = TheApp();
  app.shell.background = false;
  std::string label;
  // Skips numbers whose label is still held by an open window.
  do label = "w-" + std::to_string(app.shell.next_window++);
  while (app.views.count(label));
  // Before the service is ready the window shows the built-in start page; point_windows_at_backend
  // later uses the word stored below to bring up the real one.
  std::string address = service_ready(app.service) ? page_url(app.service.port, word, host_token())
                                                   : std::string(kStartPage);
  {
    std::lock_guard l(app.shell.pagesMu);
    app.shell.pages[label] = word;
  }
  setupWebContext();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // One copy of the label serves all the signal handlers below as their data. Only the destroy
  // connection has a function that frees it, so giving it to a second one would free it twice.
  char* key = g_strdup(label.c_str());
  std::string bridgeKey = randomKey();
  // Injected at document start, so the bridge and the stored settings are there before the page's
  // own scripts run.
  for (const auto& source : {bridgeScript(label, bridgeKey), startScripts()}) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tulvo", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::tulvo", G_CALLBACK(onMessage),
                   key);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kProductName);
  gtk_window_set_default_size(GTK_WINDOW(window), 1512, 945);
  GdkGeometry least{};
  least.min_width = 1100, least.min_height = 680;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &least, GDK_HINT_MIN_SIZE);
  // With a page script set, the window appears without taking the focus from where it is.
  if (app.shell.page_script) gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
  auto* web = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  // The web view holds its own reference from here on.
  g_object_unref(content);
  apply_theme(window, web);
  gtk_container_add(GTK_CONTAINER(window), with_menu_bar(window, viewer_layers(GTK_WIDGET(web))));
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), key);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(onFocusIn), key);
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(onDestroy), key, [](gpointer p, GClosure*) { g_free(p); },
      GConnectFlags(0));
  // Stored before the load starts, because onMessage refuses every call from a window it does not
  // find here, the page's first included.
  app.views[label] = View{window, web, bridgeKey};
  webkit_web_view_load_uri(web, address.c_str());
  gtk_widget_show_all(window);
  if (place) {
    gtk_window_move(GTK_WINDOW(window), place->x, place->y);
    gtk_window_resize(GTK_WINDOW(window), static_cast<int>(place->w), static_cast<int>(place->h));
  }
  {
    // The entry holds the project without the leading "home": "home" alone leaves an empty
    // project, "homep1" leaves "p1" and "p1" stays as it is.
    std::string project = word;
    while (project.starts_with("home")) project.erase(0, 4);
    std::lock_guard l(app.shell.windowsMu);
    app.shell.windows[label] = WindowEntry{project, std::nullopt};
  }
  save_windows();
  return label;
}

void focus_window(const std::string& label) {
  auto it = TheApp().views.find(label);
  if (it == TheApp().views.end()) return;
  // A minimized window has to be restored and a hidden one shown before it can be brought to the
  // front.
  gtk_window_deiconify(GTK_WINDOW(it->second.window));
  gtk_widget_show(it->second.window);
  gtk_window_present(GTK_WINDOW(it->second.window));
}

std::optional<std::string> focused_window() {
  auto& views = TheApp().views;
  for (const auto& [label, view] : views)
    if (gtk_window_is_active(GTK_WINDOW(view.window))) return label;
  // With no active window the first label in the map's order stands in; nothing is returned only
  // when no window is open.
  if (views.empty()) return std::nullopt;
  return views.begin()->first;
}

std::optional<std::string> window_for_project(const std::string& project) {
  // An empty project would match the entries of windows that show no project.
  if (project.empty()) return std::nullopt;
  auto& app = TheApp();
  std::vector<std::string> labels;
  {
    // The labels are copied out so that the lock is released before the views are looked at.
    std::lock_guard l(app.shell.windowsMu);
    for (const auto& [label, entry] : app.shell.windows)
      if (entry.project == project) labels.push_back(label);
  }
  // Every entry is weighed: the first may belong to a window that is gone
  // while a later one still shows the project.
  for (const auto& label : labels)
    if (app.views.count(label)) return label;
  return std::nullopt;
}

std::optional<WindowPlace> window_place(const std::string& label) {
  auto it = TheApp().views.find(label);
  if (it == TheApp().views.end()) return std::nullopt;
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(GTK_WINDOW(it->second.window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(it->second.window), &w, &h);
  // A size without extent is no place to restore, so callers get none.
  if (w <= 0 || h <= 0) return std::nullopt;
  return WindowPlace{x, y, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

// Brings each window to the backend that has just become ready, in one of three ways. A page
// already on this port stays and, after a restart, gets an event; a page on another loopback port
// loads its new address in the same window; any other page, such as the start page, gets a new
// window in its place. Arguments that waited for the backend are opened last.
void point_windows_at_backend(uint16_t port, const std::vector<std::string>& ids) {
  auto& app = TheApp();
  // Every readiness after the first is a backend started again.
  static bool readyBefore = false;
  // Sets the flag and yields its earlier value, so it is false at the first readiness and true
  // from then on.
  const bool restarted = std::exchange(readyBefore, true);
  std::vector<std::string> labels;
  // The labels are copied because open_window and close_window change the map during the loop.
  for (const auto& [label, view] : app.views) labels.push_back(label);
  for (const auto& label : labels) {
    std::string uri = window_uri(label);
    auto parsed = boost::urls::parse_absolute_uri(uri);
    bool loopback = parsed && parsed->scheme() == "http" && parsed->encoded_host() == "127.0.0.1";
    if (loopback && parsed->has_port() && parsed->port_number() == port) {
      // The page stays: its viewers' frame views went with the old backend.
      if (restarted) evaluate(label, "window.dispatchEvent(new Event('tulvo-backend-restarted'))");
      continue;
    }
    std::string word = "home";
    {
      std::lock_guard l(app.shell.pagesMu);
      if (auto it = app.shell.pages.find(label); it != app.shell.pages.end()) word = it->second;
    }
    // A project that is not among the given ids falls back to the home page.
    if (!word.empty() && word != "home" && std::find(ids.begin(), ids.end(), word) == ids.end())
      word = "home";
    if (loopback) {
      webkit_web_view_load_uri(app.views[label].web, page_url(port, word, host_token()).c_str());
      continue;
    }
    // The place is read while the old window still exists. The new window opens before the old one
    // closes, so the views never run empty and on_last_window_closed is not called in between.
    auto place = window_place(label);
    if (open_window(word, place)) close_window(label);
  }
  std::vector<std::vector<std::string>> pending;
  {
    // Swapped out under the lock and opened after it is released, so opening does not run with the
    // lock held.
    std::lock_guard l(app.shell.pendingMu);
    pending.swap(app.shell.pending);
  }
  for (const auto& args : pending) open_args(args);
}

void show_start_page() {
  // The words in shell.pages are left alone, so each window can return to its page at the next
  // readiness.
  for (auto& [label, view] : TheApp().views) webkit_web_view_load_uri(view.web, kStartPage);
}

void window_shows(const std::string& label, const std::string& project, const std::string& title) {
  auto& app = TheApp();
  if (auto it = app.views.find(label); it != app.views.end())
    gtk_window_set_title(
        GTK_WINDOW(it->second.window),
        title.empty() ? kProductName : (title + " \u00b7 " + kProductName).c_str());
  {
    std::lock_guard l(app.shell.windowsMu);
    app.shell.windows[label] = WindowEntry{project, std::nullopt};
  }
  save_windows();
  refresh_recent_menu();
}

// Destroying sends no delete-event, so on_close_requested is not asked. onDestroy runs during the
// call and erases the view, so the iterator must not be used afterwards.
void close_window(const std::string& label) {
  auto it = TheApp().views.find(label);
  if (it != TheApp().views.end()) gtk_widget_destroy(it->second.window);
}

void evaluate(const std::string& label, const std::string& script, std::function<void(bool)> done) {
  auto it = TheApp().views.find(label);
  if (it == TheApp().views.end()) {
    // An unknown window counts as a no, so a caller that waits for done still hears back.
    if (done) done(false);
    return;
  }
  // The callback has to outlive this call, so it moves to the heap; the lambda below takes it back
  // and frees it, with or without a result.
  auto* heard = done ? new std::function<void(bool)>(std::move(done)) : nullptr;
  webkit_web_view_evaluate_javascript(
      it->second.web, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool)>> callback(
            static_cast<std::function<void(bool)>*>(data));
        // A script that throws gives no value here, which ends as false.
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        // Only the boolean true counts as yes; a truthy value such as 1 does not.
        bool yes = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        if (callback) (*callback)(yes);
      },
      heard);
}

void toggle_maximize(const std::string& label) {
  auto it = TheApp().views.find(label);
  if (it == TheApp().views.end()) return;
  auto* window = GTK_WINDOW(it->second.window);
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

void start_dragging(const std::string& label) {
  auto it = TheApp().views.find(label);
  if (it == TheApp().views.end()) return;
  GdkDisplay* display = gtk_widget_get_display(it->second.window);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  // The press reaches the shell as a script message without a GDK event, so the pointer's screen
  // position is asked for now.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is the left one in GDK, the same button the page's script knows as 0.
  gtk_window_begin_move_drag(GTK_WINDOW(it->second.window), 1, x, y, GDK_CURRENT_TIME);
}

}  // namespace tulvo::shell
