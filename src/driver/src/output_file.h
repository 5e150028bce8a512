#pragma once
// The file an export writes: created (or truncated) when the export starts and
// removed again unless it was written completely, so that a failed export
// leaves no file behind that looks whole. Each failure names the operating
// system's reason, taken from the call that failed.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace field_export {

// A stream buffer on a file descriptor that keeps the errno of the first write
// that failed.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(kSize) { setp(buffer_.data(), buffer_.data() + kSize); }
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    // 0 while every write succeeded.
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override
    {
        if (!drain()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        // Large pieces go to the file directly, without a copy into the buffer.
        if (count < static_cast<std::streamsize>(kSize)) return std::streambuf::xsputn(data, count);
        if (!drain() || !writeAll(data, static_cast<std::size_t>(count))) return 0;
        return count;
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain()
    {
        const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
        const bool written = writeAll(pbase(), held);
        setp(buffer_.data(), buffer_.data() + kSize);
        return written;
    }

    bool writeAll(const char* data, std::size_t count)
    {
        if (error_ != 0) return false;
        while (count > 0) {
            const ssize_t written = ::write(fd_, data, count);
            if (written < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            data += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }

    static constexpr std::size_t kSize = std::size_t{1} << 16;
    int fd_;
    int error_ = 0;
    std::vector<char> buffer_;
};

class OutputFile {
public:
    // Throws "<open_failure>: <the system's reason>" when the file cannot be
    // created or truncated.
    OutputFile(std::string path, const char* open_failure)
        : path_(std::move(path)), fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
          buffer_(fd_), stream_(&buffer_)
    {
        if (fd_ < 0) throw std::runtime_error(std::string(open_failure) + ": " + std::strerror(errno));
    }
    ~OutputFile()
    {
        if (finished_) return;
        if (fd_ >= 0) ::close(fd_);
        // Only a regular file is ours to remove: the path may name a device.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path_, ignored)))
            std::filesystem::remove(path_, ignored);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream() { return stream_; }
    // Closes the file; a write that failed at any point is reported here, with
    // the reason of the first failing write (or of the close).
    void finish()
    {
        stream_.flush();
        int error = buffer_.error();
        const bool written = static_cast<bool>(stream_) && error == 0;
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && written) error = errno;
        if (!written || error != 0) {
            throw std::runtime_error(error != 0 ? std::string("writing the file failed: ") + std::strerror(error)
                                                : std::string("writing the file failed"));
        }
        finished_ = true;
    }

private:
    std::string path_;
    int fd_;
    DescriptorBuffer buffer_;
    std::ostream stream_;
    bool finished_ = false;
};

}  // namespace field_export
