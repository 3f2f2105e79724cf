// What the launcher uses of Dear ImGui that Debian's 1.86 lacks, built from what it has.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

// Hovering a disabled item still shows its tooltip (the reason it is disabled).
inline bool zivo_item_hovered_even_disabled() { return ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled); }

// Keeps the keyboard-navigation cursor drawn even after mouse use (call once a frame).
inline void zivo_nav_cursor_always_visible() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  g.NavDisableHighlight = false;
}

// The item just submitted has keyboard or gamepad navigation focus, and the cursor is shown.
inline bool zivo_item_has_nav_focus() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.NavId != 0 && g.NavId == g.LastItemData.ID && !g.NavDisableHighlight;
}
