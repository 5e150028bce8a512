// The headless EGL back-end on Mesa: set-up through the renderer front, one
// frame packed by the compute shader and drawn on the quad (both read back),
// the shader loader's failures with their texts, and the interop moves.

#include <gtest/gtest.h>

#include <fstream>

#include "gl_fixtures.h"
#include "platform/gl_interop.h"
#include "rendering/EGLRenderer.h"
#include "rendering/Shader.h"
#include "rendering/gl_resources.h"
#include "temp_dir.h"

namespace {

// Drives the headless EGL back-end through the GLRun fixture, with each test starting its own
// renderer. One test renders a frame and checks the compute shader's packed texture and the drawn
// back buffer. Others map the CUDA resources back and forth, check the quad and buffers, and make
// the shader loader fail in each way it reports. Each failure is checked twice: as the exception
// text and as the line the log received. The last test runs with no current context, so it first
// releases any context that earlier tests left current.
constexpr unsigned W = 48, H = 32;

TEST(EGLRenderer, OneFramePackedAndDrawn)
{
    GLRun gl(W, H, EGL);
    gl.start();
    // Each set-up step logs its line exactly once.
    EXPECT_EQ(gl.log.count("Running OpenGL (EGL Context) : "), 1);
    EXPECT_EQ(gl.log.count("Found "), 1);
    EXPECT_EQ(gl.log.count("Linking Succeeded"), 1);
    // The raster pointer handed to the solver is the red buffer of the RGB map.
    EXPECT_EQ(gl.run.com.dev_r, gl.backend().rgbMap.r.buffer);
    EXPECT_EQ(gl.renderer->get_graphics_resource(), &gl.backend().rgbMap);

    // The pair 5, 7 is the same pair that expected() and expectFrame() are given below, so filled
    // and checked values stay in step.
    gl.fillChannels(5, 7);
    gl.renderer->render();

    const auto texels = gl.readTexture();
    int mismatches = 0;
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            const auto want = gl.expected(x, y, 5, 7);
            const float* t = &texels[4 * (W * y + x)];
            // Texels must match exactly, with alpha 1. Only the first four mismatches are
            // reported, and the rest are only counted.
            if ((t[0] != want[0] || t[1] != want[1] || t[2] != want[2] || t[3] != 1.0f) && ++mismatches < 5)
                ADD_FAILURE() << "texel " << x << "," << y << ": " << t[0] << " " << t[1] << " " << t[2];
        }
    EXPECT_EQ(mismatches, 0);

    // The quad was drawn into the back buffer, so that is where the pixels are read.
    const auto pixels = gl.readPixels(GL_BACK);
    gl.expectFrame(pixels, 5, 7);
    gl.savePNG(pixels, "egl_frame.png");

    // Back with CUDA after the frame, the red buffer still the raster.
    void* pointer = nullptr;
    size_t size = 0;
    // After render() the red buffer is mapped for CUDA again: one float per pixel, 48 * 32 * 4 =
    // 6144 bytes.
    EXPECT_EQ(cudaGraphicsResourceGetMappedPointer(&pointer, &size, gl.backend().rgbMap.r.cudaResource), cudaSuccess);
    EXPECT_EQ(pointer, gl.run.com.dev_r);
    EXPECT_EQ(size, W * H * sizeof(float));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(EGLRenderer, InteropMovesAndTheirFailure)
{
    GLRun gl(16, 16, EGL);
    gl.start();
    GenericRenderer& b = gl.backend();
    // Handing the buffers to OpenGL unmaps them from CUDA, so the green resource reports not
    // mapped.
    b.mapToOPENGL();
    void* pointer = nullptr;
    EXPECT_EQ(cudaGraphicsResourceGetMappedPointer(&pointer, nullptr, b.rgbMap.g.cudaResource), cudaErrorNotMapped);
    // Clears the CUDA error left by the query, so later checks do not see it.
    cudaGetLastError();
    // Cleared so that the re-map below must write the pointer itself.
    gl.run.com.dev_r = nullptr;
    b.mapToCUDA();
    // The raster pointer is taken again from every re-map.
    EXPECT_EQ(gl.run.com.dev_r, b.rgbMap.r.buffer);
    EXPECT_NE(b.rgbMap.g.buffer, nullptr);
    try {
        // A second map while mapped fails with cudaErrorAlreadyMapped, raised with the fixed
        // prefix and logged once.
        b.mapToCUDA();  // already mapped
        FAIL() << "mapped twice";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), std::string("Cuda - Opengl interop failure; check logs: Mapping Cuda resource "
                                                      "failed with : ") +
                                             cudaGetErrorString(cudaErrorAlreadyMapped));
    }
    EXPECT_EQ(gl.log.count(std::string("Mapping Cuda resource failed with : ") +
                           cudaGetErrorString(cudaErrorAlreadyMapped)),
              1);
    cudaGetLastError();
}

TEST(EGLRenderer, QuadAndBuffers)
{
    GLRun gl(1, 1, EGL);
    gl.start();
    const Vertices& v = gl.backend().vertices;
    // The corners of a quad at ±0.5 in x and y, with z 0.
    const float corners[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0};
    ASSERT_EQ(v.v_size, sizeof(corners));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(v.vertices[i], corners[i]);
    // Two triangles sharing the diagonal from corner 0 to corner 3.
    const std::uint32_t indices[] = {0, 1, 3, 0, 2, 3};
    ASSERT_EQ(v.i_size, sizeof(indices));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v.indices[i], indices[i]);
    // A 1 x 1 screen: three 4-byte buffers with distinct names.
    const GraphicsResource3D& map = gl.backend().rgbMap;
    // The buffer names behind the pointers differ, and so do the pointers.
    EXPECT_NE(*map.r.shaderStorageBuffer, *map.g.shaderStorageBuffer);
    EXPECT_NE(map.r.shaderStorageBuffer, map.g.shaderStorageBuffer);
    // A 1 x 1 screen holds one float, which is 4 bytes.
    EXPECT_EQ(map.b.sizeInBytes, 4u);
}

// Shader files written for one test.
struct ShaderFiles {
    TempDir dir;
    std::string write(const std::string& name, const std::string& text)
    {
        // Returns the path, so a case can name the file it just wrote.
        std::ofstream(dir.file(name)) << text;
        return dir.file(name);
    }
};

TEST(EGLRenderer, ShaderLoaderFailures)
{
    GLRun gl(16, 16, EGL);
    gl.start();
    ShaderFiles files;
    const std::string vertex = shaderPath("vertex.glsl");
    auto& log = gl.log;

    struct Case {
        const char* name;
        std::string vertex, fragment;
        const char* logged;
        const char* detail;
    };
    // A fragment shader that fails to compile, a fragment input no vertex output feeds, and a
    // vertex file that does not exist.
    const Case cases[] = {
        {"SyntaxError", vertex, files.write("bad.frag", "#version 430 core\nvoid main() { oops }\n"),
         "Compilation Failed: ", "error"},
        {"UnmatchedInput", files.write("plain.vert", "#version 430 core\nvoid main() { gl_Position = vec4(0); }\n"),
         files.write("needs.frag", "#version 430 core\nin vec3 tint;\nout vec4 c;\nvoid main() { c = vec4(tint, 1); }\n"),
         "Linking Failed: ", "tint"},
        {"MissingVertexFile", files.dir.file("absent.vert"), shaderPath("fragment.glsl"), "Parse Failed: ",
         "File Not Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps lines from earlier cases, so counts are taken relative to this point.
        const int before = log.count(c.logged);
        try {
            Shader s(c.vertex.c_str(), c.fragment.c_str(), log.log, EGL);
            ADD_FAILURE() << "built";
        } catch (const std::runtime_error& e) {
            // The fixed text, then the logged line.
            const std::string what = e.what();
            // rfind from position 0 tests that the text starts with the prefix and the logged
            // phrase.
            EXPECT_EQ(what.rfind(std::string("Runtime Error. Check GLFW logs: ") + c.logged, 0), 0u) << what;
            EXPECT_NE(what.find(c.detail), std::string::npos) << what;
        }
        EXPECT_EQ(log.count(c.logged), before + 1);
        const std::string text = log.str();
        // The detail is looked for after the last occurrence of the logged phrase, so an earlier
        // case's line cannot satisfy it.
        const size_t at = text.rfind(c.logged);
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(text.find(c.detail, at), std::string::npos) << text.substr(at, 200);
    }

    // A missing compute file: the loader itself logs nothing.
    const int logged = log.count("Parsing Compute shader");
    try {
        Shader s(files.dir.file("absent.comp").c_str(), log.log, EGL);
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
        // The message names the path and appends the system's reason.
        EXPECT_EQ(std::string(e.what()), "File Not Found: " + files.dir.file("absent.comp") + " (No such file or directory)");
    }
    EXPECT_EQ(log.count("Parsing Compute shader"), logged);
}

TEST(EGLRenderer, MissingComputeShaderFailsTheSetUp)
{
    GLRun gl(16, 16, EGL);
    // A compute shader path that cannot be opened makes start() throw.
    gl.run.render.compute_shader_path = "/nonexistent/compute.glsl";
    try {
        gl.start();
        FAIL() << "set up";
    } catch (const std::runtime_error& e) {
        // The fixed text, then the logged line naming the file.
        EXPECT_EQ(std::string(e.what()),
                  "Render pipeline failure; check logs: Shader initialization failed : File Not Found: "
                  "/nonexistent/compute.glsl (No such file or directory)");
    }
    EXPECT_EQ(gl.log.count("Shader initialization failed : File Not Found: /nonexistent/compute.glsl"), 1);
}

TEST(ShaderLoader, RefusedWithoutAContext)
{
    // Run alone no context exists; after other tests in one process, release theirs.
    if (glad_eglMakeCurrent != nullptr && eglGetCurrentContext() != EGL_NO_CONTEXT)
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    CapturedLog log;
    // Both providers refuse, and each gives its own message.
    for (renderProvider provider : {EGL, GLFW}) {
        try {
            Shader s("/nonexistent/v.glsl", "/nonexistent/f.glsl", log.log, provider);
            ADD_FAILURE() << "built";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), provider == EGL ? "Runtime Error. Check EGL logs" : "Runtime Error. Check GLFW logs");
        }
    }
    EXPECT_EQ(log.count("No rendering context found; shader compilation cannot proceed"), 2);
    EXPECT_EQ(log.count("Parse Failed"), 0);  // refused before either file was opened
}

}  // namespace
