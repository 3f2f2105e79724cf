// The game card's MSU-1 offer: shown while a verified game could get the title's MSU-1 patch,
// it patches a copy beside the game (which the launcher then selects) or lets the player go on
// with the unpatched file.
#include "launcher/core/entry.h"
#include "launcher/core/patched_copy.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/pages.h"
#include "launcher/ui/widgets.h"

void zivo_msu1_offer_block(ZivoModel* m, const ZivoTheme* t, float width) {
  if (!m->msu1_offer_ready) return;
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, zivo_theme_colour(t, kThemePanel));
  ImGui::PushStyleColor(ImGuiCol_Border, zivo_theme_colour(t, kThemeWarn));
  zivo_begin_growing_child("msu1_patch_block", width, true);
  ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(t, kThemeWarn));
  ImGui::TextUnformatted(zivo_tr("MSU-1 patch available"));
  ImGui::PopStyleColor();
  ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(t, kThemeTextDim));
  ImGui::PushTextWrapPos(0);
  const char* text = m->msu1_offer_text && *m->msu1_offer_text
                         ? m->msu1_offer_text
                         : "An MSU-1 patch exists for this game. Patch a copy beside your ROM (the original is never "
                           "modified)?";
  ImGui::TextUnformatted(zivo_tr(text));
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 8));
  float inner = ImGui::GetContentRegionAvail().x;
  if (ImGui::Button(zivo_tr("Patch ROM"), ImVec2(inner, 32))) zivo_apply_msu1_patch(m);
  zivo_record_item("Patch ROM");
  ImGui::Dummy(ImVec2(0, 4));
  if (ImGui::Button(zivo_tr("Skip (Play Unpatched)"), ImVec2(inner, 32))) zivo_skip_msu1_patch(m);
  zivo_record_item("Skip (Play Unpatched)");
  zivo_end_growing_child();
  ImGui::PopStyleColor(2);
  zivo_record_item("msu1_patch_block");
}
