// The page's open and save dialogs: GTK's native file chooser over the
// calling window, which goes through the desktop portal where there is one.
// The call is answered when the artist closes the chooser.
#include <gtk/gtk.h>

#include <filesystem>

#include "shell/app/app.h"
#include "shell/app/file_chooser.h"
#include "shell/app/language.h"

namespace tulvo::shell {

namespace {

// What has to last until the chooser closes: the plan that shapes the answer and the reply that
// delivers it. It is allocated when the dialog is built and deleted in onResponse.
struct Asked {
  ChooserPlan plan;
  IpcReply reply;
};

std::vector<std::string> chosenPaths(GtkFileChooser* chooser) {
  std::vector<std::string> out;
  // The caller owns both the list and the names in it. Each name is copied and then freed in the
  // loop; g_slist_free afterwards releases only the nodes.
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* f = files; f; f = f->next) {
    out.emplace_back(static_cast<char*>(f->data));
    g_free(f->data);
  }
  g_slist_free(files);
  return out;
}

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  std::vector<std::string> chosen;
  // A response other than accept, such as cancel, leaves the list empty, and chooser_answer makes
  // the page's answer from that.
  if (response == GTK_RESPONSE_ACCEPT) chosen = chosenPaths(GTK_FILE_CHOOSER(dialog));
  asked->reply({chooser_answer(asked->plan, chosen), std::nullopt});
  delete asked;
  // Gives back the reference that gtk_file_chooser_native_new handed to its caller; it was held
  // until now to keep the dialog alive while shown.
  g_object_unref(dialog);
}

}  // namespace

IpcAnswer file_dialog(const std::string& label, bool save, const nlohmann::json& args) {
  // Arguments that are not an object, or that lack options, are planned as null. The error_code
  // overload makes a path that cannot be examined count as no directory instead of throwing.
  auto plan = chooser_plan(save, args.is_object() && args.contains("options") ? args["options"] : nullptr,
                           [](const std::string& path) {
                             std::error_code ec;
                             return std::filesystem::is_directory(path, ec);
                           });
  if (!plan) return {nullptr, plan.error().message()};
  IpcAnswer answer;
  // Label and plan are captured by value because this runs after file_dialog has returned.
  answer.later = [label, plan = std::move(*plan)](IpcReply reply) {
    // The window is looked up only now, as it may have closed since the call; without it the
    // dialog simply has no parent.
    auto view = TheApp().views.find(label);
    GtkWindow* parent = view == TheApp().views.end() ? nullptr : GTK_WINDOW(view->second.window);
    // Save is tested first, so a plan with both save and folder set gets a save dialog.
    GtkFileChooserAction action = plan.save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : plan.folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title =
        !plan.title.empty() ? plan.title : translate(plan.save ? "Save" : "Open");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent, action, translate(plan.save ? "_Save" : "_Open").c_str(),
        translate("_Cancel").c_str());
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, plan.multiple);
    gtk_file_chooser_set_create_folders(chooser, plan.createFolders);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, plan.save);
    for (const auto& f : plan.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    if (!plan.currentFolder.empty())
      gtk_file_chooser_set_current_folder(chooser, plan.currentFolder.c_str());
    if (!plan.currentName.empty()) gtk_file_chooser_set_current_name(chooser, plan.currentName.c_str());
    if (!plan.selected.empty()) gtk_file_chooser_select_filename(chooser, plan.selected.c_str());
    auto* asked = new Asked{plan, std::move(reply)};
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), asked);
    // This returns without waiting for the artist, so the handler that sends the reply must be
    // connected before it.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  };
  return answer;
}

}  // namespace tulvo::shell
