#pragma once
// The two GL passes of a frame, shared by the GL back-ends.

#include <glad/gl.h>

#include "rendering/GenericRenderer.h"
#include "rendering/Shader.h"

namespace gl_passes {

// Packs the three channel buffers into the screen texture (image unit 0).
inline void packChannels(GenericRenderer& r)
{
    glUseProgram(r.compute_shaders->ID);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, *r.rgbMap.r.shaderStorageBuffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, *r.rgbMap.g.shaderStorageBuffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, *r.rgbMap.b.shaderStorageBuffer);
    glDispatchCompute(r.screenLaunchParams.block.x, r.screenLaunchParams.block.y, r.screenLaunchParams.block.z);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

// Clears to opaque red and draws the textured quad.
inline void drawQuad(GenericRenderer& r)
{
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(r.render_shaders->ID);
    glBindVertexArray(r.vertices.VAO);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.texture.texture);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
}

}  // namespace gl_passes
