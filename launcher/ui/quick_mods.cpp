// The Quick Mods card: the features their service marked for quick access, switched on and off
// from the dashboard without opening the Mods screen. Changes reach the game at PLAY, like every
// other mod choice.
#include "launcher/core/entry.h"
#include "launcher/core/mod_ops.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/pages.h"
#include "launcher/ui/widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Acts only while the item drawn just before is hovered. It shows the feature's own status when
// that feature needs attention and has one, otherwise the mods service's status line, and nothing
// when both are empty.
void row_tooltip(const ZivoModel* m, const ProviderFeatureInfo& f) {
  if (!ImGui::IsItemHovered()) return;
  if (f.needs_attention && f.status[0])
    ImGui::SetTooltip("%s", f.status);
  else if (m->mods_status[0])
    ImGui::SetTooltip("%s", m->mods_status);
}

}  // namespace

void zivo_quick_mods_card(ZivoModel* m) {
  zivo_section_header(zivo_tr("Quick Mods"));
  const LauncherProvider* p = m->mods;
  // If any of the three service callbacks is missing, the card shows only its header.
  if (!p || !p->feature_count || !p->feature_get || !p->feature_enable) return;
  std::vector<ZivoFeatureEntry> list;
  int n = p->feature_count(p->user_data);
  for (int i = 0; i < n; ++i) {
    ZivoFeatureEntry e;
    e.index = i;
    // Zeroed so that any field feature_get leaves unset reads as zero.
    memset(&e.info, 0, sizeof e.info);
    if (!p->feature_get(p->user_data, i, &e.info)) continue;
    if (!e.info.quick_mod || !zivo_mod_feature_usable(p, &e.info)) continue;
    list.push_back(e);
  }
  std::sort(list.begin(), list.end(), zivo_mod_feature_less);
  ImGui::BeginChild("##quick_mod_list", ImVec2(0, 0), false);
  ImGui::BeginDisabled(!zivo_mod_options_editable(m));
  for (const ZivoFeatureEntry& e : list) {
    // Both ids scope the row, so two packages with the same feature id still get separate checkbox
    // ids.
    ImGui::PushID(e.info.package_id);
    ImGui::PushID(e.info.feature_id);
    bool on = e.info.enabled != 0;
    bool toggle = ImGui::Checkbox("##enabled", &on);
    char record[200];
    snprintf(record, sizeof record, "quick:%s", e.info.name);
    zivo_record_item(record);
    row_tooltip(m, e.info);
    ImGui::SameLine();
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(e.info.name);
    ImGui::PopTextWrapPos();
    // A click on the name toggles the feature just as the checkbox does.
    if (ImGui::IsItemClicked()) toggle = true;
    row_tooltip(m, e.info);
    // Writes the opposite of the stored state rather than `on`, so a click on the checkbox or on
    // the name flips it exactly once.
    if (toggle) zivo_mod_set_feature_enabled(m, &e.info, e.info.enabled == 0);
    ImGui::PopID();
    ImGui::PopID();
  }
  ImGui::EndDisabled();
  ImGui::EndChild();
}
