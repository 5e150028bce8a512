// The GL set-up steps of the back-end base (the GL back-ends only).

#include <spdlog/spdlog.h>

#include "config/CommandBuffer.h"
#include "config/RenderConfig.h"
#include "platform/gl_interop.h"
#include "rendering/GenericRenderer.h"
#include "rendering/Shader.h"
#include "rendering/gl_resources.h"
#include "rendering/render_setup.h"

void GenericRenderer::_initResources()
{
    render_setup::step(log, "Resource initialization failed : {}", [&] {
        log->info("Initializing Graphics Resources");
        // The three buffers come back already mapped for CUDA, so the red buffer's pointer can be
        // published at once.
        rgbMap = makeGraphicsResource3D(screen_size);
        com->dev_r = rgbMap.r.buffer;
        // A 2 x 2 vertex grid is a single quad of two triangles.
        vertices = makeVertices(2);
    });
}

void GenericRenderer::_initShaders()
{
    render_setup::step(log, "Shader initialization failed : {}", [&] {
        const RenderConfig& config = *com->renderConfig;
        render_shaders = new Shader(config.vertex_shader_path.c_str(), config.fragment_shader_path.c_str(), log,
                                    config.contextProvider);
        compute_shaders = new Shader(config.compute_shader_path.c_str(), log, config.contextProvider);
    });
    // glUniform sets values on the program in use, so the compute program is bound first. stride
    // and dimX both take the screen width.
    glUseProgram(compute_shaders->ID);
    glUniform1i(glGetUniformLocation(compute_shaders->ID, "stride"), static_cast<GLint>(screen_size.x));
    glUniform1i(glGetUniformLocation(compute_shaders->ID, "dimX"), static_cast<GLint>(screen_size.x));
    glUniform1i(glGetUniformLocation(compute_shaders->ID, "dimY"), static_cast<GLint>(screen_size.y));
}

void GenericRenderer::_initTexture()
{
    render_setup::step(log, "Texture initialization failed : {}", [&] {
        log->info("Initializing texture.....");
        // makeTexture also binds the texture to image unit 0, which the compute pass writes.
        texture.texture = makeTexture(screen_size);
        log->info("Success");
    });
}
