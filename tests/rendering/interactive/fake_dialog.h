/*
 * Answers openFile with whatever result the test set, without blocking. It counts calls and
 * records the filter it was asked with. It writes the path only for Okay and the error only for
 * Error.
 */
#pragma once
// An open-file dialog that answers as the test says, without blocking.

#include <string>

#include "interactive/file_dialog.h"

struct FakeDialog : FileDialog {
    DialogResult result = DialogResult::Cancel;
    std::string path;
    std::string error;
    int calls = 0;
    std::string filter_name, filter_extension;

    DialogResult openFile(const FileDialogFilter& filter, std::string& out_path, std::string& out_error) override
    {
        ++calls;
        filter_name = filter.name;
        filter_extension = filter.extension;
        if (result == DialogResult::Okay) out_path = path;
        if (result == DialogResult::Error) out_error = error;
        return result;
    }
};
