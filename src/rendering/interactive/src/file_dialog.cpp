/*
 * Shows a modal GTK open-file dialog limited to one extension and reports Okay with a path,
 * Cancel, or Error with a message. GTK is initialised on each call, and the dialog runs its own
 * loop until answered. It is then destroyed and pending events are drained before returning, so
 * the window is gone when the caller resumes.
 */
#include "interactive/file_dialog.h"

#include <gtk/gtk.h>

namespace {

// Lets GTK finish closing its windows.
void drainEvents()
{
    while (gtk_events_pending()) gtk_main_iteration();
}

class GtkFileDialog : public FileDialog {
public:
    DialogResult openFile(const FileDialogFilter& filter, std::string& path, std::string& error) override
    {
        // gtk_init_check returns false instead of exiting when no display can be opened.
        if (!gtk_init_check(nullptr, nullptr)) {
            error = "Could not initialize GTK+ (is a display available?)";
            return DialogResult::Error;
        }
        GtkWidget* dialog = gtk_file_chooser_dialog_new("Open File", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                        GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        if (!dialog) {
            error = "Could not create the file dialog";
            return DialogResult::Error;
        }
        GtkFileFilter* file_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(file_filter, filter.name);
        const std::string pattern = std::string("*.") + filter.extension;
        gtk_file_filter_add_pattern(file_filter, pattern.c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), file_filter);  // takes the filter

        DialogResult result = DialogResult::Cancel;
        if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
            // Null when the chosen location has no local filename; otherwise the caller owns the
            // string, which is freed once copied.
            gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
            if (chosen) {
                path = chosen;
                g_free(chosen);
                result = DialogResult::Okay;
            } else {
                error = "The chosen file has no local path";
                result = DialogResult::Error;
            }
        }
        gtk_widget_destroy(dialog);
        drainEvents();
        return result;
    }
};

}  // namespace

std::unique_ptr<FileDialog> makeNativeFileDialog() { return std::make_unique<GtkFileDialog>(); }
