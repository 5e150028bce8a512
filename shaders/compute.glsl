#version 430 core
// Packs the red, green and blue channel buffers (one float per pixel, rows
// of `stride` pixels) into the screen texture. NaN channels show black.

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(rgba32f, binding = 0) writeonly uniform image2D screen;
layout(std430, binding = 2) readonly buffer Red { float red[]; };
layout(std430, binding = 3) readonly buffer Green { float green[]; };
layout(std430, binding = 4) readonly buffer Blue { float blue[]; };

uniform int stride;
uniform int dimX;
uniform int dimY;

void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= dimX || p.y >= dimY) return;
    int i = p.y * stride + p.x;
    vec3 c = vec3(red[i], green[i], blue[i]);
    if (any(isnan(c))) c = vec3(0.0);
    imageStore(screen, p, vec4(c, 1.0));
}
