#pragma once
// The open-file dialog of the case launcher, behind an interface that tests
// replace. The native form is a GTK 3 file chooser.

#include <memory>
#include <string>

enum class DialogResult { Okay, Cancel, Error };

struct FileDialogFilter {
    const char* name;       // "YAML files"
    const char* extension;  // "yaml", without the dot
};

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Blocks until the user has chosen. On Okay `path` holds the chosen file
    // (UTF-8), on Error `error` the reason.
    virtual DialogResult openFile(const FileDialogFilter& filter, std::string& path, std::string& error) = 0;
};

// A GTK 3 file chooser without a parent window, started on first use.
std::unique_ptr<FileDialog> makeNativeFileDialog();
