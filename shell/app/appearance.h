// The page's choices of language and theme, applied to the shell's
// windows and kept for the next start (UI thread).
#pragma once

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace tulvo::shell {

// Gives the window and its web view the stored theme and its colour.
void apply_theme(GtkWidget* window, WebKitWebView* web);

// Stores a valid pair that differs from the one in use, writes theme.json
// and applies it to every window; anything else does nothing.
void set_theme(const std::string& theme, const std::string& shown);

// Stores a supported tag that differs from the language in use, writes
// language.txt and builds every window's bar again; anything else does
// nothing.
void set_language(const std::string& lang);

}  // namespace tulvo::shell
