/*
 * Loads shader source files, then compiles and links them into a GL program named by ID, either
 * from a vertex and fragment pair or from one compute shader. Each constructor needs a current
 * context for its provider and runs compile and link as stages. A failure inside a stage is logged
 * and rethrown as a runtime_error that carries the stage name and the GL or file message. Parse
 * mallocs the source texts, and Source holders free them when the constructor leaves, whether it
 * succeeds or fails.
 */
#include "rendering/Shader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <glad/egl.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

namespace {

constexpr int kInfoLogBytes = 512;

// The loader of a provider's context must have a current context before any GL call.
void requireContext(const std::shared_ptr<spdlog::logger>& log, renderProvider provider)
{
    bool current = true;
    // GLFW needs a current GLFW context on this thread. EGL needs the loader to have resolved
    // eglGetCurrentContext before it is called, and then a current context. Other providers are
    // not checked.
    if (provider == GLFW) current = glfwGetCurrentContext() != nullptr;
    if (provider == EGL) current = glad_eglGetCurrentContext != nullptr && eglGetCurrentContext() != EGL_NO_CONTEXT;
    if (current) return;
    log->error("No rendering context found; shader compilation cannot proceed");
    log->flush();
    throw std::runtime_error(provider == EGL ? "Runtime Error. Check EGL logs" : "Runtime Error. Check GLFW logs");
}

// Runs one loader step; a failure is logged as "<what>: <text>" and the
// loader's fixed error is raised, followed by that line.
template <class Body>
auto stage(const std::shared_ptr<spdlog::logger>& log, const char* what, Body&& body)
{
    try {
        // Returns whatever the body returns, so a stage can also yield a value.
        return body();
    } catch (const std::exception& e) {
        const std::string line = std::string(what) + ": " + e.what();
        log->error("{}", line);
        log->flush();
        throw std::runtime_error("Runtime Error. Check GLFW logs: " + line);
    }
}

// Frees its text on scope exit, so a throw in a later stage does not leak the parsed source.
struct Source {
    char* text = nullptr;
    ~Source() { std::free(text); }
};

}  // namespace

char* Shader::Parse(const std::string& input)
{
    std::ifstream file(input, std::ios::binary);
    // errno's text is appended to the path, giving the system's reason for the failed open.
    if (!file) throw std::runtime_error("File Not Found: " + input + " (" + std::strerror(errno) + ")");
    std::ostringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    // The copy gets a terminating zero, so an empty file gives a one-byte empty string; the caller
    // frees it.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

char* Shader::compile(std::uint32_t& shader, const char* source, std::uint32_t shader_type)
{
    shader = glCreateShader(shader_type);
    glShaderSource(shader, 1, &source, nullptr);
    // The log buffer is zeroed, so a shader with an empty log reads as an empty string.
    char* info = static_cast<char*>(std::calloc(kInfoLogBytes, 1));
    if (info == nullptr) throw std::bad_alloc();
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // The log is read whatever the status. On success the buffer goes back to the caller, who must
    // free it; on failure its text becomes the exception and the buffer is freed here.
    glGetShaderInfoLog(shader, kInfoLogBytes, nullptr, info);
    if (status != GL_TRUE) {
        const std::string text = info;
        std::free(info);
        throw std::runtime_error(text);
    }
    return info;
}

void Shader::link(std::uint32_t& program)
{
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    // A failed link throws with up to 511 characters of the program's log.
    if (status != GL_TRUE) {
        char info[kInfoLogBytes] = {};
        glGetProgramInfoLog(program, kInfoLogBytes, nullptr, info);
        throw std::runtime_error(info);
    }
}

Shader::Shader(const char* inputVertex, const char* inputFragment, std::shared_ptr<spdlog::logger>& log_,
               renderProvider provider)
    : log(log_)
{
    requireContext(log, provider);
    log->info("Parsing Shaders {} and {}", inputVertex, inputFragment);
    Source vertexSource, fragmentSource;
    stage(log, "Parse Failed", [&] {
        vertexSource.text = Parse(inputVertex);
        fragmentSource.text = Parse(inputFragment);
    });
    stage(log, "Compilation Failed", [&] {
        char* vertexLog = compile(vertex, vertexSource.text, GL_VERTEX_SHADER);
        char* fragmentLog = nullptr;
        try {
            fragmentLog = compile(fragment, fragmentSource.text, GL_FRAGMENT_SHADER);
        } catch (...) {
            // If the fragment shader fails, the vertex log is freed before the error goes on to
            // stage.
            std::free(vertexLog);
            throw;
        }
        log->info("Shader compilation status: {}", vertexLog);
        log->info("Shader compilation status: {}", fragmentLog);
        std::free(vertexLog);
        std::free(fragmentLog);
    });
    log->info("Parsing Shaders Succeeded");
    // The program is created only after both shaders compile, so a compile failure leaves no
    // program behind.
    ID = glCreateProgram();
    glAttachShader(ID, vertex);
    glAttachShader(ID, fragment);
    log->info("Linking Shaders ...");
    stage(log, "Linking Failed", [&] { link(ID); });
    log->info("Linking Shaders Succeeded");
}

Shader::Shader(const char* inputCompute, std::shared_ptr<spdlog::logger>& log_, renderProvider provider)
{
    Source source;
    // The compute source is parsed outside any stage and before the context check, so a missing
    // file raises Parse's own error rather than a staged one.
    source.text = Parse(inputCompute);
    log_->info("Parsing Compute shader {}", inputCompute);
    log = log_;
    requireContext(log, provider);
    stage(log, "Compilation Failed", [&] {
        char* info = compile(compute, source.text, GL_COMPUTE_SHADER);
        log->info("Shader compilation status: {}", info);
        std::free(info);
    });
    log->info("Parsing Shaders Succeeded");
    ID = glCreateProgram();
    glAttachShader(ID, compute);
    log->info("Linking Shaders ...");
    stage(log, "Linking Failed", [&] { link(ID); });
    log->info("Linking Succeeded");
}
