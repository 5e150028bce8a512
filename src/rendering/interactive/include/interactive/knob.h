#pragma once
// A rotary knob drawn on ImGui's draw list: dragging up or right turns it up.

namespace ImGuiKnobs {

// Returns true when the value changed this frame. `speed` is the change per
// pixel of drag (0: the range over 200 pixels); `size` the diameter (0: four
// text lines). The value is shown below the knob with `format`.
bool Knob(const char* label, float* value, float v_min, float v_max, float speed = 0.0f,
          const char* format = "%.3f", float size = 0.0f);

}  // namespace ImGuiKnobs
