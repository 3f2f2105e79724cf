// Small drawing helpers the netplay screens share (colours of the theme, recorded buttons).
#pragma once
#include "launcher/core/entry.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"

#include <cstdio>

namespace netplay_ui {

inline ImVec4 colour(const ZivoTheme* t, int role) {
  const float* c = t->colours[role];
  return ImVec4(c[0], c[1], c[2], c[3]);
}
inline void text_in(const ZivoTheme* t, int role, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour(t, role));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}
inline void muted(const ZivoTheme* t, const char* text) { text_in(t, kThemeTextDim, text); }
inline void error_text(const ZivoTheme* t, const char* text) { text_in(t, kThemeWarn, text); }
inline void wrapped_in(const ZivoTheme* t, int role, const char* text, float width) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour(t, role));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}
inline void heading(const ZivoTheme* t, const char* text) { text_in(t, kThemeHighlight, text); }
// A button a test rig can find by LABEL (recorded under RECORD when given).
inline bool button(const char* label, ImVec2 size = ImVec2(0, 0), const char* record = nullptr) {
  bool hit = ImGui::Button(label, size);
  zivo_record_item(record ? record : label);
  return hit;
}
// Records the last item's text for a rig (what the player reads) under PREFIX.
inline void record_as(const char* prefix, const char* text) {
  char label[600];
  snprintf(label, sizeof label, "%s%s", prefix, text);
  zivo_record_item(label);
}
inline void record_text(const char* text) { record_as("text:", text); }
inline void tooltip(const char* text) {
  ImGui::SetTooltip("%s", text);
  record_as("tooltip:", text);
}
inline bool digits_port(const char* text) {
  if (!text || !*text) return false;
  long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > 65535) return false;
  }
  return v >= 1;
}

}  // namespace netplay_ui
