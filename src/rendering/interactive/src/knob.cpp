/*
 * Draws a rotary knob: an invisible square button takes mouse drags, and the value is clamped to
 * its range. The value is shown by a track arc, a filled arc, a centre disc and a pointer, with
 * the formatted number centred below. Returns true on frames the value changed.
 */
#include "interactive/knob.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ImGuiKnobs {

namespace {

constexpr float pi = 3.14159265358979f;
// The dial sweeps 270 degrees, from 0.75π to 2.25π; with screen y pointing down, it starts lower
// left, passes over the top and ends lower right.
constexpr float angle_min = pi * 0.75f;
constexpr float angle_max = pi * 2.25f;

}  // namespace

bool Knob(const char* label, float* value, float v_min, float v_max, float speed, const char* format, float size)
{
    const float diameter = size > 0.0f ? size : ImGui::GetTextLineHeight() * 4.0f;
    const float radius = diameter * 0.5f;
    const float range = v_max - v_min;
    // The default speed covers the whole range in 200 pixels of drag.
    if (speed <= 0.0f) speed = range / 200.0f;

    ImGui::PushID(label);
    ImGui::BeginGroup();
    ImGui::TextUnformatted(label, ImGui::FindRenderedTextEnd(label));

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##knob", ImVec2(diameter, diameter));
    bool changed = false;
    if (ImGui::IsItemActive()) {
        const ImVec2 delta = ImGui::GetIO().MouseDelta;
        // Dragging right or up raises the value, since upward motion gives a negative y delta.
        const float step = (delta.x - delta.y) * speed;
        if (step != 0.0f) {
            *value = std::clamp(*value + step, std::min(v_min, v_max), std::max(v_min, v_max));
            changed = true;
        }
    }

    // A zero range pins the pointer at the start rather than dividing by zero.
    const float t = range != 0.0f ? std::clamp((*value - v_min) / range, 0.0f, 1.0f) : 0.0f;
    const float angle = angle_min + (angle_max - angle_min) * t;
    const ImVec2 centre(origin.x + radius, origin.y + radius);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 track = ImGui::GetColorU32(ImGuiCol_FrameBg);
    const ImU32 fill = ImGui::GetColorU32(ImGui::IsItemActive()    ? ImGuiCol_SliderGrabActive
                                         : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered
                                                                  : ImGuiCol_SliderGrab);
    draw->PathArcTo(centre, radius * 0.85f, angle_min, angle_max, 32);
    draw->PathStroke(track, ImDrawFlags_None, radius * 0.2f);
    if (t > 0.0f) {
        draw->PathArcTo(centre, radius * 0.85f, angle_min, angle, 32);
        draw->PathStroke(fill, ImDrawFlags_None, radius * 0.2f);
    }
    draw->AddCircleFilled(centre, radius * 0.6f, ImGui::GetColorU32(ImGuiCol_Button), 32);
    const ImVec2 tip(centre.x + std::cos(angle) * radius * 0.55f, centre.y + std::sin(angle) * radius * 0.55f);
    const ImVec2 base(centre.x + std::cos(angle) * radius * 0.2f, centre.y + std::sin(angle) * radius * 0.2f);
    draw->AddLine(base, tip, ImGui::GetColorU32(ImGuiCol_Text), 2.0f);

    char text[64];
    // format must take exactly one double, for example "%.2f".
    std::snprintf(text, sizeof text, format, static_cast<double>(*value));
    const float text_width = ImGui::CalcTextSize(text).x;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + std::max(0.0f, (diameter - text_width) * 0.5f), origin.y + diameter));
    ImGui::TextUnformatted(text);
    ImGui::EndGroup();
    ImGui::PopID();
    return changed;
}

}  // namespace ImGuiKnobs
