#pragma once
// ImGui and ImPlot frames without a window or renderer: a test draws a panel
// in a frame, queues input for the next one and reads the text the frame
// showed. Items are reached by their ID path (window name, then the labels
// and table names that scope them).

#include <imgui.h>
#include <imgui_internal.h>
#include <implot.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <variant>

class HeadlessUi {
public:
    HeadlessUi()
    {
        previous_ = ImGui::GetCurrentContext();
        ctx_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx_);
        plot_ = ImPlot::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1600, 1200);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        io.Fonts->Build();
    }
    ~HeadlessUi()
    {
        ImPlot::DestroyContext(plot_);
        ImGui::DestroyContext(ctx_);
        ImGui::SetCurrentContext(previous_);
    }
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    // One frame; returns the text it drew.
    std::string frame(const std::function<void()>& draw)
    {
        ImGui::SetCurrentContext(ctx_);
        ImGui::NewFrame();
        ImGui::LogToBuffer();
        draw();
        std::string text = ctx_->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::Render();
        return text;
    }

    // Runs `n` frames and returns the text of the last.
    std::string frames(int n, const std::function<void()>& draw)
    {
        std::string text;
        for (int i = 0; i < n; ++i) text = frame(draw);
        return text;
    }

    using Step = std::variant<const char*, int>;
    // The ID of an item: the seed of the window (or child window) named by
    // the first step's substring, then each label or PushID(int) in turn.
    ImGuiID id(std::initializer_list<Step> path) const
    {
        auto it = path.begin();
        ImGuiID seed = window_seed(std::get<const char*>(*it));
        for (++it; it != path.end(); ++it) {
            if (const auto* label = std::get_if<const char*>(&*it)) seed = ImHashStr(*label, 0, seed);
            else {
                const int value = std::get<int>(*it);
                seed = ImHashData(&value, sizeof value, seed);
            }
        }
        return seed;
    }

    // The window whose name equals `name`, or else contains it.
    ImGuiWindow* window(const char* name) const
    {
        if (ImGuiWindow* w = ImGui::FindWindowByName(name)) return w;
        for (ImGuiWindow* w : ctx_->Windows)
            if (std::string(w->Name).find(name) != std::string::npos) return w;
        return nullptr;
    }

    // Presses a button, toggles a checkbox or opens a combo in the next frame.
    void press(ImGuiID id) const
    {
        ImGui::SetCurrentContext(ctx_);
        ImGui::ActivateItemByID(id);
    }

    // Starts text input in the field in the next frame, with its text selected.
    void edit(ImGuiID id) const
    {
        press(id);
        ctx_->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
    }

    void type(const char* text) const { ctx_->IO.AddInputCharactersUTF8(text); }
    void key(ImGuiKey key, bool down) const { ctx_->IO.AddKeyEvent(key, down); }

    // Types `text` into the field and confirms it with Enter.
    void enter_text(ImGuiID field, const char* text, const std::function<void()>& draw)
    {
        edit(field);
        frame(draw);
        type(text);
        key(ImGuiKey_Enter, true);
        frame(draw);
        key(ImGuiKey_Enter, false);
        frame(draw);
    }

    ImGuiContext* context() const { return ctx_; }
    ImPlotContext* plot_context() const { return plot_; }

private:
    ImGuiID window_seed(const char* name) const
    {
        ImGuiWindow* w = window(name);
        return w ? w->IDStack[0] : 0;
    }

    ImGuiContext* previous_ = nullptr;
    ImGuiContext* ctx_ = nullptr;
    ImPlotContext* plot_ = nullptr;
};

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The highest alpha (0 to 255) with which the last frame drew colour `rgb`
// into `window`; -1 when it did not draw that colour. For a window's
// background colour this is the background's own opacity.
inline int drawn_alpha(const ImGuiWindow& window, const ImVec4& rgb)
{
    const ImU32 colour = ImGui::ColorConvertFloat4ToU32(ImVec4(rgb.x, rgb.y, rgb.z, 1.0f)) & ~IM_COL32_A_MASK;
    int alpha = -1;
    for (const ImDrawVert& v : window.DrawList->VtxBuffer) {
        if ((v.col & ~IM_COL32_A_MASK) == colour) alpha = std::max(alpha, static_cast<int>(v.col >> IM_COL32_A_SHIFT));
    }
    return alpha;
}
