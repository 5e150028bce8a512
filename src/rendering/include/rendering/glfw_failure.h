#pragma once
// The messages of a window that cannot be opened: the fixed start
// ("failed to init glfw" / "failed to init glad"), GLFW's own reason when it
// gave one, and what a user checks.

#include <string>

// GLFW found no display to open windows on: names DISPLAY and its value.
std::string glfwInitFailure();
// No window with an OpenGL 4.6 core context, or no GL functions for it: names
// the context and Mesa's override.
std::string glContextFailure();
