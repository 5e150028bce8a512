#version 430 core
// The screen texture on the quad (texture unit 0).

in vec2 uv;
out vec4 colour;
uniform sampler2D screen;

void main()
{
    colour = vec4(texture(screen, uv).rgb, 1.0);
}
