#pragma once
// One OpenGL program built from shader files: a render program (vertex and
// fragment shader) or a compute program. The constructors need the current
// context of the given provider and are defined in solver::rendering_gl.

#include <cstdint>
#include <memory>
#include <string>

#include "config/solver_typedefs.h"

namespace spdlog {
class logger;
}

class Shader {
public:
    // Render program. Raises "Runtime Error. Check GLFW logs: <the logged line>"
    // after logging the failing step (without a current context "Runtime
    // Error. Check GLFW logs" or "... EGL logs" alone).
    Shader(const char* inputVertex, const char* inputFragment, std::shared_ptr<spdlog::logger>& log,
           renderProvider provider);
    // Compute program. A missing file raises Parse's error unlogged.
    Shader(const char* inputCompute, std::shared_ptr<spdlog::logger>& log, renderProvider provider);
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    // The GL objects stay; only the logger share is released.
    ~Shader() = default;

    // The whole file as a malloc'd NUL-terminated string (caller frees).
    // Raises "File Not Found: <path> (<reason>)".
    static char* Parse(const std::string& input);
    // Creates and compiles a shader object into `shader`; returns the info log
    // (512 bytes, malloc'd, caller frees). Raises the info log on failure.
    static char* compile(std::uint32_t& shader, const char* source, std::uint32_t shader_type);
    // Links `program`; raises the program info log on failure.
    static void link(std::uint32_t& program);

    std::uint32_t vertex = 0;
    std::uint32_t fragment = 0;
    std::uint32_t compute = 0;
    std::shared_ptr<spdlog::logger> log;
    std::uint32_t ID = 0;
};
