#pragma once
// The 256-entry colour tables: red, green and blue in x, y and z of each
// entry (w is 0 and never read).

#include <imgui.h>

inline constexpr int kColormapEntries = 256;

extern ImVec4 viridis[kColormapEntries];
extern ImVec4 viridis_reversed[kColormapEntries];
// Starts at its dark-red end; turbo_reversed starts at the dark-blue end.
extern ImVec4 turbo[kColormapEntries];
extern ImVec4 turbo_reversed[kColormapEntries];
extern ImVec4 plasma[kColormapEntries];
extern ImVec4 plasma_reversed[kColormapEntries];
extern ImVec4 grayscale[kColormapEntries];

// viridis, viridis_reversed, turbo, turbo_reversed, plasma, plasma_reversed,
// grayscale, and a null entry. A run colours with colormaps[2].
extern ImVec4* colormaps[8];
inline constexpr int kRunColormap = 2;
