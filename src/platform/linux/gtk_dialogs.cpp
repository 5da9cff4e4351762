/*
 * Shows native file choosers and message dialogs over a labelled window and reports the outcome
 * later through a callback. Both methods move the callback to the heap and attach it to the dialog
 * under "tovrelin-done" with a destroy notifier; the "response" handler reads it back, calls it
 * once if it is non-empty, then releases the dialog. An unknown parent label gives no parent
 * window.
 */
#include "platform/linux/gtk_webview_host.h"

namespace tovrelin::platform::linux_gtk {

void GtkWebviewHost::file_dialog(std::string const& parent, FileDialogOptions const& options, std::function<void(std::optional<std::vector<std::string>>)> done)
{
    // Save takes precedence over directory when both are set.
    GtkFileChooserAction const action = options.save ? GTK_FILE_CHOOSER_ACTION_SAVE
        : options.directory                          ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                     : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), parent_window(parent), action, nullptr, nullptr);
    GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
    // Multiple selection applies only when opening files or folders.
    gtk_file_chooser_set_select_multiple(as_chooser, options.multiple && !options.save);
    gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
    for (FileFilter const& filter : options.filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (std::string const& extension : filter.extensions)
            gtk_file_filter_add_pattern(gtk_filter, (extension == "*" ? std::string("*") : "*." + extension).c_str());
        gtk_file_chooser_add_filter(as_chooser, gtk_filter);
    }
    if (!options.default_path.empty()) {
        std::string const& path = options.default_path;
        // An existing directory is opened in any mode; in save mode a file path such as
        // "reports/a.csv" only presets the name "a.csv", the folder being set just for absolute
        // paths.
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(as_chooser, path.c_str());
        } else if (options.save) {
            linux_glib::GCharPtr folder(g_path_get_dirname(path.c_str()));
            linux_glib::GCharPtr name(g_path_get_basename(path.c_str()));
            if (g_path_is_absolute(path.c_str()))
                gtk_file_chooser_set_current_folder(as_chooser, folder.get());
            gtk_file_chooser_set_current_name(as_chooser, name.get());
        } else {
            gtk_file_chooser_set_filename(as_chooser, path.c_str());
        }
    }
    // The callback lives on the chooser and is deleted by the destroy notifier when the chooser is
    // finalized.
    auto* pending = new std::function<void(std::optional<std::vector<std::string>>)>(std::move(done));
    g_object_set_data_full(
        G_OBJECT(chooser), "tovrelin-done", pending, +[](gpointer data) {
            delete static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(data);
        });
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer) {
        auto* finish = static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(g_object_get_data(G_OBJECT(dialog), "tovrelin-done"));
        // Cancelling or closing leaves this empty, which the callback sees as no choice; accepting
        // gives the list of chosen paths.
        std::optional<std::vector<std::string>> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
            chosen.emplace();
            GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
            for (GSList* item = names; item; item = item->next)
                chosen->emplace_back(static_cast<char const*>(item->data));
            g_slist_free_full(names, g_free);
        }
        if (finish && *finish)
            (*finish)(std::move(chosen));
        // Runs after the callback so the callback is still alive; this drops the reference from
        // gtk_file_chooser_native_new.
        g_object_unref(dialog);
    }),
        nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkWebviewHost::message_dialog(std::string const& parent, MessageDialogOptions const& options, std::function<void(bool)> done)
{
    // Any kind other than Error or Warning shows as information.
    GtkMessageType const type = options.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
        : options.kind == MessageKind::Warning                     ? GTK_MESSAGE_WARNING
                                                                   : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(parent_window(parent), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, GTK_BUTTONS_NONE, "%s",
        options.message.c_str());
    if (!options.title.empty())
        gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
    if (options.with_cancel)
        gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label.empty() ? "_Annuler" : options.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.empty() ? "_OK" : options.ok_label.c_str(), GTK_RESPONSE_OK);
    // Enter picks OK.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    auto* pending = new std::function<void(bool)>(std::move(done));
    g_object_set_data_full(
        G_OBJECT(dialog), "tovrelin-done", pending, +[](gpointer data) { delete static_cast<std::function<void(bool)>*>(data); });
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer) {
        auto* finish = static_cast<std::function<void(bool)>*>(g_object_get_data(G_OBJECT(self), "tovrelin-done"));
        if (finish && *finish)
            (*finish)(response == GTK_RESPONSE_OK);
        // Destroying the dialog frees the callback through its notifier, after it has run.
        gtk_widget_destroy(GTK_WIDGET(self));
    }),
        nullptr);
    gtk_widget_show(dialog);
}

}
