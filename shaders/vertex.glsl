#version 430 core
// The screen quad's corners arrive at (+-0.5, +-0.5, 0): doubled, the quad
// fills the viewport; shifted by 0.5 they are the texture coordinates.

layout(location = 0) in vec3 position;
out vec2 uv;

void main()
{
    uv = position.xy + vec2(0.5);
    gl_Position = vec4(2.0 * position.xy, 0.0, 1.0);
}
