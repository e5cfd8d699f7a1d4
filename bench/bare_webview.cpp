// The floor the desktop program is measured against: one GTK window with
// one web view, nothing else. It loads the URL, file or folder on its
// command line with the script file injected at the page's start; the
// script posts to the "bench" handler, whose message (the time the page
// painted) is printed on its own line, and the program ends. With --stay
// it keeps running after that until it is killed. A folder of built page
// files is served at tulvo://tulvo.localhost/, the origin the desktop
// program shows them on, so the page takes the same path.
//
//   bare_webview [--stay] <script> <url-or-file-or-folder>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool stay = false;
std::string folder;

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  std::printf("%s\n", text);
  std::fflush(stdout);
  g_free(text);
  if (!stay) gtk_main_quit();
}

// The folder's files; a path that climbs out of it is not found.
void serveFolder(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  GFile* root = g_file_new_for_path(folder.c_str());
  GFile* file = g_file_resolve_relative_path(root, path.c_str() + 1);
  char* inside = g_file_get_relative_path(root, file);
  GFileInputStream* stream = inside ? g_file_read(file, nullptr, nullptr) : nullptr;
  if (stream) {
    char* guessed = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    char* type = g_content_type_get_mime_type(guessed);
    webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), -1, type);
    g_free(type);
    g_free(guessed);
    g_object_unref(stream);
  } else {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
  }
  g_free(inside);
  g_object_unref(file);
  g_object_unref(root);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int at = 1;
  if (at < argc && std::strcmp(argv[at], "--stay") == 0) stay = true, ++at;
  if (at + 2 != argc) {
    std::fprintf(stderr, "usage: bare_webview [--stay] <script> <url-or-file-or-folder>\n");
    return 2;
  }
  std::string source = readFile(argv[at]);
  GFile* target = g_file_new_for_commandline_arg(argv[at + 1]);
  char* uri = nullptr;
  if (g_file_query_file_type(target, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY) {
    char* path = g_file_get_path(target);
    folder = path;
    g_free(path);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "tulvo", serveFolder, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "tulvo");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tulvo");
    uri = g_strdup("tulvo://tulvo.localhost/");
  } else {
    uri = g_file_get_uri(target);
  }
  g_object_unref(target);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(onMessage), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1512, 945);
  auto* web = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(web, uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
