#pragma once
// Owned HDF5 identifiers and checked calls: every failure becomes an exception
// naming the step, and every identifier is closed on the way out.

#include <hdf5.h>

#include <stdexcept>
#include <string>

namespace field_export {

class H5Handle {
public:
    using Closer = herr_t (*)(hid_t);

    H5Handle(hid_t id, Closer close, const char* step) : id_(id), close_(close)
    {
        if (id_ < 0) throw std::runtime_error(std::string(step) + " failed");
    }
    ~H5Handle()
    {
        if (id_ >= 0) close_(id_);
    }
    H5Handle(const H5Handle&) = delete;
    H5Handle& operator=(const H5Handle&) = delete;

    hid_t get() const { return id_; }
    // Closes now, so that a failed close is reported.
    void close(const char* step)
    {
        const herr_t status = close_(id_);
        id_ = -1;
        if (status < 0) throw std::runtime_error(std::string(step) + " failed");
    }

private:
    hid_t id_;
    Closer close_;
};

inline void h5check(herr_t status, const char* step)
{
    if (status < 0) throw std::runtime_error(std::string(step) + " failed");
}

}  // namespace field_export
