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

// A child that grows with its content (1.86 has no auto-resizing child): its height is what its
// content took the frame before, kept in the parent window's storage under the child's id; the
// first frame it is one line high. WIDTH 0 takes the available width.
inline bool zivo_begin_growing_child(const char* id, float width, bool border) {
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  ImGuiID key = ImGui::GetID(id);
  float h = parent->StateStorage.GetFloat(key, ImGui::GetFrameHeightWithSpacing());
  bool open = ImGui::BeginChild(key, ImVec2(width, h), border, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::GetCurrentWindow()->StateStorage.SetInt(ImGui::GetID("##zivo_parent_key"), (int)key);
  return open;
}

inline void zivo_end_growing_child() {
  ImGuiWindow* child = ImGui::GetCurrentWindow();
  ImGuiID key = (ImGuiID)child->StateStorage.GetInt(ImGui::GetID("##zivo_parent_key"), 0);
  float content = child->DC.CursorMaxPos.y - child->Pos.y + child->WindowPadding.y;
  ImGui::EndChild();
  if (key) ImGui::GetCurrentWindow()->StateStorage.SetFloat(key, content);
}

// The item just submitted has been hovered for the normal tooltip delay (half a second; 1.86 has
// no delay flags): one timer for whichever item the pointer rests on. ALSO_DISABLED counts a
// disabled item too.
inline bool zivo_item_hovered_delayed(bool also_disabled = false) {
  static ImGuiID s_id;
  static double s_since;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  bool hovered = ImGui::IsItemHovered(also_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0);
  ImGuiID id = g.LastItemData.ID;
  if (!hovered) {
    if (id == s_id) s_id = 0;
    return false;
  }
  if (id != s_id) {
    s_id = id;
    s_since = g.Time;
  }
  return g.Time - s_since >= 0.5;
}

// A tooltip over the item just submitted: at once, or after the delay; optionally over a disabled
// item too.
inline void zivo_item_tooltip(const char* text, bool delayed, bool also_disabled = false) {
  if (!text || !*text) return;
  bool show = delayed ? zivo_item_hovered_delayed(also_disabled)
                      : ImGui::IsItemHovered(also_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0);
  if (show) ImGui::SetTooltip("%s", text);
}
