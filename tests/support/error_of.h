#pragma once
// The message of the std::runtime_error a call throws.

#include <functional>
#include <stdexcept>
#include <string>

// "no error" when the call returns normally.
inline std::string errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}
