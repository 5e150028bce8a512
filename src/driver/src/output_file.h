#pragma once
// The file an export writes: created (or truncated) when the export starts and
// removed again unless it was written completely, so that a failed export
// leaves no file behind that looks whole.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace field_export {

class OutputFile {
public:
    OutputFile(std::string path, const char* open_failure)
        : path_(std::move(path)), out_(path_, std::ios::binary | std::ios::trunc)
    {
        if (!out_) throw std::runtime_error(open_failure);
    }
    ~OutputFile()
    {
        if (finished_) return;
        out_.close();
        // Only a regular file is ours to remove: the path may name a device.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path_, ignored)))
            std::filesystem::remove(path_, ignored);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ofstream& stream() { return out_; }
    // Closes the file; a write that failed at any point is reported here.
    void finish()
    {
        out_.close();
        if (!out_) throw std::runtime_error("writing the file failed");
        finished_ = true;
    }

private:
    std::string path_;
    std::ofstream out_;
    bool finished_ = false;
};

}  // namespace field_export
