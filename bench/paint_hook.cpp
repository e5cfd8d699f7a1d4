// A GTK module the start benchmark loads into the desktop program
// (GTK_MODULES): every web view, as it is first shown, gets the script of
// TULVO_BENCH_PAINT_SCRIPT at its pages' start, the same injection the bare
// program makes, and each message the script posts goes to the file
// TULVO_BENCH_PAINT_LOG as "<scheme> <message>".
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string script;
std::FILE* paintLog = nullptr;

void onPainted(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer web) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  // The scheme alone: the backend's addresses carry its token.
  std::string uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(web)) ?: "";
  std::fprintf(paintLog, "%s %s\n", uri.substr(0, uri.find(':')).c_str(), text);
  std::fflush(paintLog);
  g_free(text);
}

gboolean onMap(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  GObject* widget = G_OBJECT(g_value_get_object(&params[0]));
  if (!WEBKIT_IS_WEB_VIEW(widget) || g_object_get_data(widget, "bench-paint")) return TRUE;
  g_object_set_data(widget, "bench-paint", GINT_TO_POINTER(1));
  WebKitUserContentManager* content =
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(widget));
  WebKitUserScript* injected =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, injected);
  webkit_user_script_unref(injected);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  g_signal_connect_object(content, "script-message-received::bench", G_CALLBACK(onPainted), widget,
                          GConnectFlags(0));
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  const char* from = std::getenv("TULVO_BENCH_PAINT_SCRIPT");
  const char* to = std::getenv("TULVO_BENCH_PAINT_LOG");
  if (!from || !to || !(paintLog = std::fopen(to, "a"))) return;
  std::ifstream in(from, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  script = text.str();
  // Modules load before any widget is made: the signal needs its class.
  g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, onMap, nullptr, nullptr);
}
