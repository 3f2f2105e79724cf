/*
 * Draws the launcher's memory-card screens: the dashboard save page with one card per slot plus an
 * optional Quick Mods card, and the Memory Card Manager modal with two card panes side by side.
 * Each pane reads the per-card snapshot from zivo_card_snapshot and hands open, save, export,
 * import, copy and delete to the card calls; dragging a save carries a ZivoCardCopy payload from
 * one pane to the other. The details popup, the save and delete confirmations and the pending
 * action that raises the unsaved-changes prompt all live in the shared state reached through st().
 * Every control is also reported to zivo_record_item under a per-card or per-slot label. The save
 * page's tall layout is set from outside through zivo_set_save_page_tall and is cleared after the
 * card slots are drawn.
 */
#include "launcher/ui/card_manager.h"

#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/cards.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/pages.h"
#include "launcher/ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Picture drawn at the left of each card slot. When it is null or has a zero size, a blank space
// of the same height takes its place.
const ZivoTexture* g_picture = nullptr;
// Tall save-page layout for the current frame only. zivo_dashboard_save_page keeps it only while
// more than 180 px of height are free and clears it after drawing the slots.
bool g_save_page_tall = false;

ZivoCardManagerState& st() { return zivo_card_state(); }

// Controls of the two panes share their labels: the recorder sees them per card.
void rec(int card, const char* label) {
  // The card index is 0-based and the label is 1-based, so card 0 with "Refresh" records
  // "card1:Refresh". snprintf cuts any label longer than 199 characters.
  char text[200];
  snprintf(text, sizeof text, "card%d:%s", card + 1, label);
  zivo_record_item(text);
}

void tooltip_now(const char* text, bool also_disabled) {
  // By default ImGui's IsItemHovered reports nothing over a disabled item, so also_disabled
  // switches to the helper that does. The translated text goes through "%s", so a '%' in a
  // translation is never read as a format.
  if (also_disabled ? zivo_item_hovered_even_disabled() : ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr(text));
}

// Colours of the status line: kValid when the card's format is valid, kDamaged otherwise.
const ImVec4 kValid(0.35f, 0.85f, 0.55f, 1.0f);
const ImVec4 kDamaged(1.0f, 0.40f, 0.35f, 1.0f);

// Records whether a button is already on the current flow, so the first button skips SameLine.
struct FlowRow {
  bool started = false;
};

// Width is the translated text plus frame padding on both sides, capped at limit. With a 200 px
// limit, a 250 px label gives a 200 px button. CalcTextSize hides any "##" suffix. The result is
// pressed && enabled, so a click on a disabled button never acts.
bool flow_button(const char* label, bool enabled, FlowRow* row, float limit) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float width = std::min(ImGui::CalcTextSize(zivo_tr(label), nullptr, true).x + 2 * style.FramePadding.x, limit);
  if (row->started) {
    ImGui::SameLine();
    // After SameLine, the free width is what remains on the current line. A button wider than that
    // wraps to a new row instead of overflowing.
    if (width > ImGui::GetContentRegionAvail().x) ImGui::NewLine();
  }
  row->started = true;
  ImGui::BeginDisabled(!enabled);
  bool pressed = ImGui::Button(zivo_tr(label), ImVec2(width, 0));
  ImGui::EndDisabled();
  return pressed && enabled;
}

// Takes what follows the last '/' or '\\'. A path with no separator comes back whole, and one that
// ends in a separator gives an empty string.
std::string last_component(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// The pane's file buttons. Each rec call comes right after its button, so the recorder pairs every
// label with the item just submitted. Save Card needs unsaved changes, a valid loaded card and a
// writable file. Save Card As needs only a valid loaded card.
void toolbar(int c) {
  const ZivoCardSnapshot& s = zivo_card_snapshot(c);
  FlowRow row;
  float limit = ImGui::GetContentRegionAvail().x;
  if (flow_button("Open Card", true, &row, limit)) zivo_card_open_then(c, nullptr);
  rec(c, "Open Card");
  // The leading spaces in the label leave room on the left for the arrow drawn below.
  bool refresh = flow_button("   Refresh", true, &row, limit);
  {
    // A circular arrow on the button's left part.
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // The arc's radius follows the font: a 16 px font gives about 4.3 px. The arc runs from -2.1
    // to 2.5 radians in 16 segments.
    float r = 0.27f * ImGui::GetFontSize();
    ImVec2 centre(a.x + ImGui::GetStyle().FramePadding.x + r, (a.y + b.y) / 2);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    dl->PathArcTo(centre, r, -2.1f, 2.5f, 16);
    dl->PathStroke(ink, 0, 1.5f);
    // The arrowhead sits on the arc's end at 2.5 radians: a triangle 6 px wide that points
    // downward.
    ImVec2 tip(centre.x + r * std::cos(2.5f), centre.y + r * std::sin(2.5f));
    dl->AddTriangleFilled(ImVec2(tip.x - 3, tip.y - 1), ImVec2(tip.x + 3, tip.y - 1), ImVec2(tip.x, tip.y + 3), ink);
  }
  rec(c, "Refresh");
  tooltip_now("Read the card again. No backup is created.", false);
  // Refresh queues a reread of the card's current path through the pending-action call rather than
  // rereading here.
  if (refresh) zivo_card_manager_request_action(c, kPendingReread, s.path, nullptr);
  bool editable = s.loaded && s.structure_valid;
  if (flow_button("Save Card", s.dirty && editable && s.writable, &row, limit)) zivo_card_save_requested(c, false);
  rec(c, "Save Card");
  if (flow_button("Save Card As", editable, &row, limit)) zivo_card_save_requested(c, true);
  rec(c, "Save Card As");
}

void icon_cell(const ZivoSaveEntry& e) {
  ImVec2 a = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, ImVec2(a.x + 32, a.y + 32), ImGui::GetColorU32(ImGuiCol_FrameBg), 4);
  if (!e.icon_frames.empty()) {
    size_t n = e.icon_frames.size();
    double p = n == 2 ? 0.32 : 0.22;
    size_t f = (size_t)std::floor(ImGui::GetTime() / p) % n;
    const auto& px = e.icon_frames[f];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        uint32_t c = px[y * 16 + x];
        // The top byte of ImGui's packed colour is alpha, so fully transparent pixels are skipped
        // and the frame colour shows through.
        if ((c >> 24) == 0) continue;
        ImVec2 q(a.x + 2 * x, a.y + 2 * y);
        dl->AddRectFilled(q, ImVec2(q.x + 2, q.y + 2), c);  // ImGui's colour word: red in the low byte
      }
  }
  ImGui::Dummy(ImVec2(32, 32));
}

// A three-column scrolling table of saves with its header row frozen. Each row is a full-width
// selectable with the title and file name painted over it. The row is a drag source only when the
// card is editable, and its right-click menu offers the same actions as the pane's buttons.
void save_table(ZivoModel* m, int c) {
  (void)m;
  ZivoCardSnapshot& s = zivo_card_snapshot(c);
  bool editable = s.loaded && s.structure_valid;
  float line = ImGui::GetTextLineHeightWithSpacing();
  // Fills the pane's remaining height less one text line, which stays free for the "No saves" note
  // below the table. The height never drops under 90 px.
  float h = std::max(90.0f, ImGui::GetContentRegionAvail().y - line);
  if (!ImGui::BeginTable("saves", 3,
                         ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY,
                         ImVec2(0, h)))
    return;
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn(zivo_tr("Icon"), ImGuiTableColumnFlags_WidthFixed, 38);
  ImGui::TableSetupColumn(zivo_tr("Save / PS1 file"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(zivo_tr("Blocks"), ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize(zivo_tr("Blocks")).x);
  ImGui::TableHeadersRow();
  const char* other = c == 0 ? "Copy to Card 2" : "Copy to Card 1";
  for (size_t i = 0; i < s.saves.size(); ++i) {
    const ZivoSaveEntry& e = s.saves[i];
    ImGui::PushID((int)i);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    icon_cell(e);
    ImGui::TableSetColumnIndex(1);
    // A row is two text lines high, and at least 36 px so the 32 px icon fits.
    float row_h = std::max(36.0f, 2 * line);
    ImVec2 at = ImGui::GetCursorPos();
    float cell_w = ImGui::GetContentRegionAvail().x;
    // The selectable has no visible label and spans all columns. AllowItemOverlap lets the text
    // drawn afterwards sit on top of it.
    if (ImGui::Selectable("##save", (int)i == s.selected,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0, row_h)))
      s.selected = (int)i;
    char label[200];
    snprintf(label, sizeof label, "save:%s", e.title.c_str());
    rec(c, label);
    if (editable && ImGui::BeginDragDropSource()) {
      // The payload holds the source card, the row index and the snapshot's revision.
      // SetDragDropPayload copies these bytes into ImGui's own buffer.
      ZivoCardCopy payload{c, (uint64_t)i, s.revision};
      ImGui::SetDragDropPayload("PS1_CARD_SAVE", &payload, sizeof payload);
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 20);
      ImGui::TextUnformatted(e.title.c_str());
      ImGui::PopTextWrapPos();
      ImGui::Text(zivo_tr("Copy %zu block(s)"), (size_t)e.blocks);
      ImGui::EndDragDropSource();
    }
    // Opening the context menu also selects the row, so the "selected" actions in it apply to the
    // save that was clicked.
    if (ImGui::BeginPopupContextItem("save_actions")) {
      s.selected = (int)i;
      if (ImGui::MenuItem(zivo_tr(other), nullptr, false, editable)) zivo_card_copy_selected(c);
      if (ImGui::MenuItem(zivo_tr("Export"), nullptr, false, editable)) zivo_card_export_selected(c);
      if (ImGui::MenuItem(zivo_tr("Delete from draft"), nullptr, false, editable)) zivo_card_confirm_delete(c);
      if (ImGui::MenuItem(zivo_tr("Details"))) {
        st().details_card = c;
        st().details_open = 1;
      }
      ImGui::EndPopup();
    }
    // Returns to the cell's top-left corner to draw the title, then drops one line for the greyed
    // file name. Both are cut to the cell width.
    ImGui::SetCursorPos(at);
    ImGui::TextUnformatted(zivo_fit_text(e.title, cell_w).c_str());
    ImGui::SetCursorPos(ImVec2(at.x, at.y + line));
    ImGui::TextDisabled("%s", zivo_fit_text(e.file_name, cell_w).c_str());
    ImGui::TableSetColumnIndex(2);
    ImGui::Text("%d", (int)e.blocks);
    ImGui::PopID();
  }
  ImGui::EndTable();
}

// A bordered pane for one card. An inner body child holds the name, the toolbar, the status and
// the save table, and is sized so the action buttons fit below it. The body accepts dropped saves.
// PushID(c) keeps the two panes' identical labels apart.
void card_pane(ZivoModel* m, int c, const ImVec2& size) {
  ZivoCardSnapshot& s = zivo_card_snapshot(c);
  ImGui::PushID(c);
  ImGui::BeginChild("card_pane", size, true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  rec(c, "pane");
  const ImGuiStyle& style = ImGui::GetStyle();
  const char* other = c == 0 ? "Copy to Card 2" : "Copy to Card 1";
  const char* labels[] = {"Export", "Import", other, "Delete", "Details"};
  // Rows the action buttons will take in this pane's width.
  int rows = 1;
  float avail = ImGui::GetContentRegionAvail().x, x = 0;
  for (const char* l : labels) {
    float w = std::min(ImGui::CalcTextSize(zivo_tr(l)).x + 2 * style.FramePadding.x, avail);
    if (x > 0 && x + style.ItemSpacing.x + w > avail) {
      ++rows;
      x = 0;
    }
    x += (x > 0 ? style.ItemSpacing.x : 0) + w;
  }
  // Body height is what is left after the button rows and the window padding above and below. Its
  // floor is 1 px, so the child never gets a zero or negative size.
  float body_h = std::max(1.0f, ImGui::GetContentRegionAvail().y -
                                    (2 * style.WindowPadding.y + rows * ImGui::GetFrameHeightWithSpacing()));
  ImGui::BeginChild("card_body", ImVec2(0, body_h), false);
  ImGui::Text(zivo_tr("Memory Card %d%s"), c + 1, s.dirty ? "  * Unsaved changes" : "");
  if (s.dirty) rec(c, "dirty");
  std::string name = s.path.empty() ? zivo_tr("No card selected") : last_component(s.path);
  ImGui::TextUnformatted(zivo_fit_text(name, ImGui::GetContentRegionAvail().x).c_str());
  if (ImGui::IsItemHovered() && !s.path.empty()) ImGui::SetTooltip("%s", s.path.c_str());
  char label[600];
  snprintf(label, sizeof label, "file:%s", name.c_str());
  rec(c, label);
  toolbar(c);
  // A card that cannot be read shows only its reason. The status, the block strip and the table
  // appear only for a loaded card.
  if (!s.unavailable.empty()) {
    ImGui::PushTextWrapPos(0);
    ImGui::Text(zivo_tr("Unavailable: %s"), s.unavailable.c_str());
    ImGui::PopTextWrapPos();
    snprintf(label, sizeof label, "unavailable:%s", s.unavailable.c_str());
    rec(c, label);
  } else if (s.loaded) {
    ImGui::TextColored(s.format_valid ? kValid : kDamaged, zivo_tr("%s | %d / 15 blocks free"),
                       zivo_tr(s.format_valid ? "Valid card" : "Damaged card"), s.free_blocks);
    snprintf(label, sizeof label, "free:%d", s.free_blocks);
    rec(c, label);
    if (s.read_only) ImGui::TextDisabled("%s", zivo_tr("Disk file is read-only: use Save Card As."));
    for (const std::string& note : s.notes) {
      ImGui::PushTextWrapPos(0);
      ImGui::TextUnformatted(note.c_str());
      ImGui::PopTextWrapPos();
    }
    // Each block square is (width − 42)/15, clamped to 2..22 px, with 3 px gaps. A width of 402
    // gives 360/15 = 24, which is clamped to 22.
    float d = std::max(2.0f, std::min(22.0f, (ImGui::GetContentRegionAvail().x - 42) / 15));
    ImVec2 a = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    std::string strip;
    for (int n = 0; n < 15; ++n) {
      ImVec2 p(a.x + n * (d + 3), a.y);
      dl->AddRectFilled(p, ImVec2(p.x + d, p.y + d),
                        s.used[n] ? IM_COL32(60, 160, 130, 255) : ImGui::GetColorU32(ImGuiCol_FrameBg), 3);
      if (ImGui::IsMouseHoveringRect(p, ImVec2(p.x + d, p.y + d)))
        ImGui::SetTooltip(zivo_tr("Block %d: %s"), n + 1, zivo_tr(s.used[n] ? "Used" : "Free / deleted"));
      // The recorder gets the strip as text, '#' for a used block and '.' for a free one, for
      // example "blocks:##.............".
      strip.push_back(s.used[n] ? '#' : '.');
    }
    ImGui::Dummy(ImVec2(15 * (d + 3), d));
    rec(c, ("blocks:" + strip).c_str());
    save_table(m, c);
    if (s.saves.empty() && s.format_valid)
      ImGui::TextDisabled("%s", zivo_tr("No saves. Drop a save from the other card here."));
  }
  ImGui::EndChild();
  // The drop target attaches to the body child that just ended, so a save can be dropped anywhere
  // over the body. It is accepted only into a loaded card with a valid structure. A payload of any
  // other size is ignored before memcpy.
  if (s.loaded && s.structure_valid && ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("PS1_CARD_SAVE")) {
      if (p->DataSize == (int)sizeof(ZivoCardCopy)) {
        ZivoCardCopy copy;
        memcpy(&copy, p->Data, sizeof copy);
        zivo_card_copy_to_other_draft(copy, c);
      }
    }
    ImGui::EndDragDropTarget();
  }
  // Details needs only a selection, because it shows data and changes nothing.
  bool editable = s.loaded && s.structure_valid;
  bool selection = zivo_card_has_selection(c);
  FlowRow row;
  float limit = ImGui::GetContentRegionAvail().x;
  if (flow_button("Export", selection && editable, &row, limit)) zivo_card_export_selected(c);
  rec(c, "Export");
  if (flow_button("Import", editable, &row, limit)) zivo_card_import(c);
  rec(c, "Import");
  if (flow_button(other, selection && editable, &row, limit)) zivo_card_copy_selected(c);
  rec(c, other);
  if (flow_button("Delete", selection && editable, &row, limit)) zivo_card_confirm_delete(c);
  rec(c, "Delete");
  if (flow_button("Details", selection, &row, limit)) {
    st().details_card = c;
    st().details_open = 1;
  }
  rec(c, "Details");
  ImGui::EndChild();
  ImGui::PopID();
}

// Opens the named modal once for each request. The shown flag stops OpenPopup from running again
// every frame. A positive width is applied only on the frame that opens the modal; 0 leaves the
// width to auto-resize.
void popup_once(const char* name, uint8_t requested, uint8_t* shown, float width) {
  if (requested && !*shown) {
    ImGui::OpenPopup(name);
    *shown = 1;
    if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
  }
}

float display_w() { return ImGui::GetIO().DisplaySize.x; }

}  // namespace

void zivo_card_set_picture(const ZivoTexture* texture) { g_picture = texture; }

// Adapts the card calls' dialog request to the launcher's file request. Open and Import become
// open dialogs (kind 0), the others save dialogs (kind 1). The title comes from the low two bits
// of kind, so each kind's value picks its title's position. The callback drops a null or empty
// path, so done runs only with a chosen file.
void zivo_card_install_platform_dialog(ZivoModel* m) {
  zivo_card_set_platform_dialog([m](int32_t kind, const std::string& start,
                                    std::function<void(const std::string&)> done) {
    ZivoFileRequest r;
    static const char* const kTitles[] = {"Open Card", "Save Card As", "Export PS1 save", "Import PS1 save"};
    r.kind = kind == kCardDialogOpen || kind == kCardDialogImport ? 0 : 1;
    r.title = kTitles[kind & 3];
    bool cards = kind == kCardDialogOpen || kind == kCardDialogSaveAs;
    r.patterns = cards ? std::vector<std::string>{"*.mcd", "*.mcr", "*.mc", "*.srm"} : std::vector<std::string>{"*.mcs"};
    r.pattern_description = cards ? "PS1 memory cards" : "PS1 single saves";
    r.start_path = start;
    r.callback = [done](const char* path) {
      if (path && *path) done(path);
    };
    zivo_file_request_run(m, std::move(r));
  });
}

// Draws one slot. The picture is on the left, with the Enabled checkbox, the card name and the
// used count to its right. Below come a 15-block strip and the Browse and New buttons. When the
// slot is disabled, everything from the strip down is drawn at 40% alpha.
void zivo_card_slot_draw(ZivoModel* m, const ZivoTheme* t, int s) {
  ImGui::PushID(s);
  bool enabled = m->settings.card_enabled[s] != 0;
  ImVec2 origin = ImGui::GetCursorPos();
  uint16_t mask = zivo_card_block_mask(m, s);
  int used = 0;
  // Counts the set bits among the mask's low 15 bits; a mask of 0x0007 gives 3.
  for (int n = 0; n < 15; ++n) used += (mask >> n) & 1;
  const bool tall = g_save_page_tall;
  float g = zivo_card_picture_height(tall, ImGui::GetContentRegionAvail().x, ImGui::GetContentRegionAvail().y);
  float m_width;
  if (!g_picture || g_picture->width <= 0 || g_picture->height <= 0) {
    // With no usable picture, the width follows a fixed ratio of the height, and an empty Dummy
    // holds the space.
    m_width = 0.902439f * g;
    ImGui::Dummy(ImVec2(m_width, g));
  } else {
    m_width = g * (float)g_picture->width / (float)g_picture->height;
    zivo_image_fit(g_picture, m_width, g);
  }
  float tx = origin.x + m_width + 14;
  ImGui::SetCursorPos(ImVec2(tx, origin.y));
  bool on = enabled;
  if (ImGui::Checkbox(zivo_tr("Enabled"), &on)) zivo_toggle_card_slot(m, s);
  char label[200];
  snprintf(label, sizeof label, "slot%d:Enabled", s + 1);
  zivo_record_item(label);
  ImGui::SetCursorPos(ImVec2(tx, origin.y + ImGui::GetFrameHeight() + 10));
  std::string name = zivo_card_slot_name(m, s);
  ImGui::TextColored(zivo_theme_colour(t, enabled ? kThemeAccent : kThemeTextDim), "%s", name.c_str());
  snprintf(label, sizeof label, "slot%d:name:%s", s + 1, name.c_str());
  zivo_record_item(label);
  ImGui::SetCursorPos(ImVec2(tx, origin.y + ImGui::GetFrameHeight() + 10 + ImGui::GetFontSize() + 6));
  ImGui::TextColored(zivo_theme_colour(t, kThemeTextDim), "%d / 15", used);
  ImGui::SetCursorPos(ImVec2(origin.x, origin.y + g + 14));
  // Widgets take the style alpha on their own. The draw-list squares get it explicitly through
  // zivo_color_with_alpha, so they fade with the rest.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
  // Square size is (width − 56)/15, capped at 18 px, with 4 px gaps.
  float v = std::min(18.0f, (ImGui::GetContentRegionAvail().x - 56) / 15);
  ImVec2 a = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  std::string strip;
  for (int n = 0; n < 15; ++n) {
    ImVec2 p(a.x + n * (v + 4), a.y);
    bool lit = (mask >> n) & 1;
    dl->AddRectFilled(p, ImVec2(p.x + v, p.y + v),
                      zivo_color_with_alpha(zivo_theme_colour(t, lit ? kThemeAccent : kThemeControl), ImGui::GetStyle().Alpha), 3);
    dl->AddRect(p, ImVec2(p.x + v, p.y + v), zivo_color_with_alpha(zivo_theme_colour(t, kThemeBorder), ImGui::GetStyle().Alpha), 3, 0, 1);
    strip.push_back(lit ? '#' : '.');
  }
  ImGui::Dummy(ImVec2(15 * v + 56, v));
  snprintf(label, sizeof label, "slot%d:blocks:%s", s + 1, strip.c_str());
  zivo_record_item(label);
  // The tall layout keeps the buttons at the foot of the slot's region.
  ImGui::Dummy(ImVec2(0, tall ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32) : 16.0f));
  // The two buttons share the width left after the gap in metrics[1]. A width of 300 with a 12 px
  // gap gives 144 px each.
  float b = (ImGui::GetContentRegionAvail().x - t->metrics[1]) / 2;
  if (ImGui::Button(zivo_tr("Browse"), ImVec2(b, 32)))
    zivo_request_open_file(m, "Select memory card image", {"*.mcd", "*.mcr", "*.mc"}, "PS1 memory card (.mcd .mcr .mc)",
                           [m, s](const char* path) {
                             // A null path means the dialog chose nothing, and the slot is left as
                             // it was.
                             if (path) zivo_card_slot_set_path(m, s, path);
                           });
  snprintf(label, sizeof label, "slot%d:Browse", s + 1);
  zivo_record_item(label);
  ImGui::SameLine(0, t->metrics[1]);
  if (ImGui::Button(zivo_tr("New"), ImVec2(b, 32)))
    zivo_request_save_file(m, "Create new memory card", {"*.mcd", "*.mcr", "*.mc"}, "PS1 memory card (.mcd)",
                           [m, s](const char* path) {
                             if (path) zivo_card_slot_create_new(m, s, path);
                           });
  snprintf(label, sizeof label, "slot%d:New", s + 1);
  zivo_record_item(label);
  ImGui::PopStyleVar();
  ImGui::PopID();
}

void zivo_dashboard_save_page(ZivoModel* m, const ZivoTheme* t) {
  // The manager button appears only when the card service reports version 1. It stays disabled
  // while a game is hosted, and a tooltip says why even though the button is disabled.
  if (m->cards && m->cards->version == 1) {
    ImGui::BeginDisabled(m->hosted_in_game != 0);
    bool open = ImGui::Button(zivo_tr("Open Memory Card Manager"));
    ImGui::EndDisabled();
    zivo_record_item("Open Memory Card Manager");
    if (m->hosted_in_game) tooltip_now("Close the game before editing memory cards.", true);
    if (open && !st().manager_open) zivo_card_manager_open(m);
    ImGui::Spacing();
  }
  // With no profile, or with a profile whose save_kind is not 2, the page shows the generic save
  // page instead of card slots.
  if (!m->profile || m->profile->save_kind != 2) {
    zivo_begin_growing_child("save", 0, true);
    zivo_section_header(zivo_tr("SAVES"));
    zivo_save_page(m, t);
    zivo_end_growing_child();
    return;
  }
  // card_slots of 1 or 2 is used as given; any other value falls back to 2 slots. The Quick Mods
  // card is added after them.
  const int n = m->profile->card_slots == 1 || m->profile->card_slots == 2 ? m->profile->card_slots : 2;
  const int count = n + (m->quick_mods ? 1 : 0);
  const float s = t->metrics[1];
  const ZivoCardRow row = zivo_card_row_layout(count, ImGui::GetContentRegionAvail().x, s);
  // The tall layout holds only while more than 180 px of height are free.
  g_save_page_tall = g_save_page_tall && ImGui::GetContentRegionAvail().y > 180;
  const bool tall = g_save_page_tall;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  for (int i = 0; i < count; ++i) {
    // A card that does not start a row goes on the same line after a gap of s. Each new row after
    // the first starts below a spacer s high.
    if (i % row.per_row != 0)
      ImGui::SameLine(0, s);
    else if (i > 0)
      ImGui::Dummy(ImVec2(0, s));
    const bool slot = i < n;
    char outer[16], inner[16];
    snprintf(outer, sizeof outer, "mcc%d", i);
    snprintf(inner, sizeof inner, "mcp%d", i);
    // In the normal layout a slot sits in growing children sized to its content. The tall layout
    // and the Quick Mods card use fixed children instead.
    if (slot && !tall) {
      zivo_begin_growing_child(outer, row.width, false);
      zivo_begin_growing_child(inner, 0, true);
      zivo_card_slot_draw(m, t, i);
      zivo_end_growing_child();
      zivo_end_growing_child();
    } else {
      // A slot of the tall layout takes the height there is; the Quick Mods card a fixed 250.
      ImGui::BeginChild(outer, ImVec2(row.width, slot ? 0.0f : 250.0f), false);
      ImGui::BeginChild(inner, ImVec2(0, 0), true,
                        slot ? ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse : 0);
      if (slot)
        zivo_card_slot_draw(m, t, i);
      else
        zivo_quick_mods_card(m);
      ImGui::EndChild();
      ImGui::EndChild();
    }
    char label[32];
    if (slot)
      snprintf(label, sizeof label, "slot%d:card", i + 1);
    else
      snprintf(label, sizeof label, "Quick Mods card");
    zivo_record_item(label);
  }
  ImGui::PopStyleColor();
  g_save_page_tall = false;
}

void zivo_set_save_page_tall(bool tall) { g_save_page_tall = tall; }
bool zivo_save_page_tall() { return g_save_page_tall; }

// Cards are 300 px wide. A lone card narrower than 300 px takes the whole width. With 950 px free
// and a 16 px gap, 966/316 gives 3 cards of 300 per row. With 250 px free, one card of 250 px
// fits.
ZivoCardRow zivo_card_row_layout(int count, float available, float gap) {
  count = std::max(count, 1);
  const int fitting = std::max(1, std::min(count, (int)std::floor((available + gap) / (gap + 300))));
  ZivoCardRow row;
  row.width = fitting == 1 && available < 300 ? available : 300;
  const float step = row.width + gap;
  row.per_row = step > 0 ? std::max(1, std::min(count, (int)std::floor((available + gap) / step))) : 1;
  return row;
}

// The short layout is always 108 px. The tall one is min(width × 0.554, height − 110), clamped to
// 92..200. A width of 300 and height of 500 give about 166.
float zivo_card_picture_height(bool tall, float width, float height) {
  if (!tall) return 108;
  return std::clamp(std::min(width * 0.5f * 1.1081082f, height - 110), 92.0f, 200.0f);
}

void zivo_card_save_details_draw() {
  if (!st().details_open) return;
  ImGui::OpenPopup("Save details");
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  // The size is set only when the modal appears: at most 700×570, and 40 px smaller than the
  // display.
  ImGui::SetNextWindowSize(ImVec2(std::min(d.x - 40, 700.0f), std::min(d.y - 40, 570.0f)), ImGuiCond_Appearing);
  bool open = true;
  // Closing with the window's X clears the flag even on the frame the modal is not drawn.
  if (!ImGui::BeginPopupModal("Save details", &open)) {
    if (!open) st().details_open = 0;
    return;
  }
  zivo_record_item("Save details");
  int c = st().details_card;
  const ZivoCardSnapshot& s = zivo_card_snapshot(c);
  // The fields are drawn only while the card has a selection. Otherwise only the Close button
  // shows.
  if (zivo_card_has_selection(c)) {
    const ZivoSaveEntry& e = s.saves[(size_t)s.selected];
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(e.title.c_str());
    ImGui::Separator();
    ImGui::Text(zivo_tr("Memory Card: %d"), c + 1);
    ImGui::Text(zivo_tr("Path: %s"), s.path.c_str());
    ImGui::Text(zivo_tr("PS1 file: %s"), e.file_name.c_str());
    ImGui::Text(zivo_tr("Game ID: %s"), e.game_id.c_str());
    ImGui::Text(zivo_tr("Region: %s"), e.region.c_str());
    ImGui::Text(zivo_tr("Size: %zu bytes | %zu blocks | %zu icon frames"), (size_t)e.size, (size_t)e.blocks,
                e.icon_frames.size());
    ImGui::Text(zivo_tr("Structure: %s"),
                zivo_tr(s.structure_valid ? "Valid chain and directory" : "Card has errors / unsupported features"));
    ImGui::TextDisabled("%s", zivo_tr("PS1 cards do not store per-save modification dates."));
    if (ImGui::CollapsingHeader(zivo_tr("Raw Shift-JIS title (unchanged)"))) ImGui::TextUnformatted(e.raw_title.c_str());
    ImGui::PopTextWrapPos();
    char label[300];
    snprintf(label, sizeof label, "details:%s", e.file_name.c_str());
    zivo_record_item(label);
  }
  // The Close button or the modal dismiss key clears the flag, and the popup closes in the same
  // frame.
  if (ImGui::Button(zivo_tr("Close")) || zivo_modal_key_dismissed()) st().details_open = 0;
  zivo_record_item("details:Close");
  if (!open) st().details_open = 0;
  if (!st().details_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// The three modals that sit over the manager: the save confirmation, the delete confirmation and
// the unsaved-changes prompt. Each stays open while its request flag or pending kind is set, and
// closes on the first frame that reads it cleared.
void zivo_card_confirmations_draw() {
  auto& sv = st().save;
  popup_once("Save Card confirmation", sv.requested, &sv.shown, std::min(display_w() - 32, 600.0f));
  if (ImGui::BeginPopupModal("Save Card confirmation", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    zivo_record_item("Save Card confirmation");
    ImGui::Text(zivo_tr("Save Memory Card %d?"), sv.card + 1);
    ImGui::PushTextWrapPos(0);
    // An empty target means the card's current path is being saved, so that path is shown.
    ImGui::TextUnformatted((sv.target.empty() ? zivo_card_snapshot(sv.card).path : sv.target).c_str());
    ImGui::TextUnformatted(zivo_tr("Write this complete card draft after validation and verified backups? Existing "
                                   "Save As targets are never overwritten."));
    ImGui::PopTextWrapPos();
    ZivoModalKey key = zivo_modal_key();
    if (ImGui::Button(zivo_tr("Cancel")) || key == kZivoModalKeyCancel) sv.requested = 0;
    zivo_record_item("save:Cancel");
    ImGui::SameLine();
    // Enter accepts as Save does. The modal closes once sv.requested reads zero after the
    // confirmed call.
    if (ImGui::Button(zivo_tr("Save")) || key == kZivoModalKeyAccept) zivo_card_save_confirmed();
    zivo_record_item("save:Save");
    if (!sv.requested) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  auto& rm = st().remove;
  popup_once("Delete save from draft", rm.requested, &rm.shown, 0);
  if (ImGui::BeginPopupModal("Delete save from draft", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    zivo_record_item("Delete save from draft");
    ImGui::Text(zivo_tr("Delete from Memory Card %d draft?"), rm.card + 1);
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30);
    ImGui::Text("%s\n%s", rm.title.c_str(), rm.file_name.c_str());
    ImGui::TextUnformatted(zivo_tr("The disk file stays unchanged until Save Card."));
    ImGui::PopTextWrapPos();
    ZivoModalKey key = zivo_modal_key();
    if (ImGui::Button(zivo_tr("Cancel")) || key == kZivoModalKeyCancel) rm.requested = 0;
    zivo_record_item("delete:Cancel");
    ImGui::SameLine();
    if (ImGui::Button(zivo_tr("Delete")) || key == kZivoModalKeyAccept) zivo_card_delete_confirmed();
    zivo_record_item("delete:Delete");
    if (!rm.requested) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  auto& p = st().pending;
  bool waiting = p.kind != kPendingNone;
  // The prompt opens once for each pending action, with its width fixed when it opens: 650 px at
  // most, and 32 px less than the display.
  if (waiting && !p.prompt_shown) {
    ImGui::OpenPopup("Unsaved card changes");
    p.prompt_shown = 1;
    ImGui::SetNextWindowSize(ImVec2(std::min(display_w() - 32, 650.0f), 0), ImGuiCond_Always);
  }
  if (ImGui::BeginPopupModal("Unsaved card changes", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    // When the pending action was cleared before this frame, the prompt closes without drawing its
    // body.
    if (p.kind == kPendingNone) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
      return;
    }
    int c = p.card;
    const ZivoCardSnapshot& s = zivo_card_snapshot(c);
    char label[80];
    snprintf(label, sizeof label, "unsaved:%d", c + 1);
    zivo_record_item(label);
    ImGui::Text(zivo_tr("Memory Card %d has unsaved changes."), c + 1);
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(s.path.c_str());
    ImGui::TextUnformatted(zivo_tr("Save the draft before closing or opening another card?"));
    ImGui::PopTextWrapPos();
    // Escape keeps editing; Enter saves and continues where the draft can be saved.
    ZivoModalKey key = zivo_modal_key();
    if (ImGui::Button(zivo_tr("Keep Editing")) || key == kZivoModalKeyCancel) zivo_card_keep_editing();
    zivo_record_item("Keep Editing");
    ImGui::SameLine();
    if (ImGui::Button(zivo_tr("Discard Changes"))) zivo_card_discard_draft();
    zivo_record_item("Discard Changes");
    ImGui::SameLine();
    bool can_save = s.loaded && s.structure_valid && s.writable;
    ImGui::BeginDisabled(!can_save);
    // Enter saves only when saving is possible. Discard and Save As respond to their buttons
    // alone.
    if (ImGui::Button(zivo_tr("Save and Continue")) || (can_save && key == kZivoModalKeyAccept))
      zivo_card_save_and_continue();
    ImGui::EndDisabled();
    zivo_record_item("Save and Continue");
    if (ImGui::Button(zivo_tr("Save As and Continue"))) zivo_card_save_as_and_continue();
    zivo_record_item("Save As and Continue");
    if (p.kind == kPendingNone) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

// The manager is a modal that is reopened whenever manager_open is set and the modal is not
// already open. Sizes scale with the font, s = font size / 16. The smallest size is 620×330 × s
// and the first size is 1280×840 × s, both kept 24 px inside the display.
void zivo_card_manager_draw(ZivoModel* m) {
  if (!st().manager_open) return;
  const char* name = "Memory Card Manager";
  if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  const ImVec2 disp = ImGui::GetIO().DisplaySize;
  float W = disp.x - 24, H = disp.y - 24, s = ImGui::GetFontSize() / 16;
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(W, 620 * s), std::min(H, 330 * s)), ImVec2(W, H));
  ImGui::SetNextWindowSize(ImVec2(std::min(W, 1280 * s), std::min(H, 840 * s)), ImGuiCond_Appearing);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool open = true;
  if (!ImGui::BeginPopupModal(name, &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar)) {
    if (!open) zivo_card_manager_request_close(false);
    return;
  }
  zivo_record_item(name);
  // Escape closes the manager as its close button does (it asks first about unsaved changes).
  if (!open || zivo_modal_key() == kZivoModalKeyCancel) {
    zivo_card_manager_request_close(false);
  }
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(zivo_tr("Drag or copy saves between card drafts. Disk files change only when you choose Save Card."));
  ImGui::PopTextWrapPos();
  if (ImGui::CollapsingHeader(zivo_tr("Backup locations (required before Save)"))) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(zivo_tr("Choose two folders on distinct local NTFS volumes. Opening cards creates no backups. "
                                   "Existing backup versions are verified and reused."));
    for (int i = 0; i < 2; ++i) {
      const char* folder = zivo_card_backup_folder(i);
      ImGui::Text("%s: %s", zivo_tr(i ? "Secondary" : "Primary"), folder && *folder ? folder : zivo_tr("Not configured"));
      ImGui::PushID(i);
      if (ImGui::Button(zivo_tr("Choose backup folder")))
        zivo_request_select_folder(m, "Memory card backup folder", [i](const char* path) { zivo_card_set_backup_folder(i, path); });
      ImGui::PopID();
    }
    ImGui::PopTextWrapPos();
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  // The canvas leaves one text line and its spacing for the status line below. Its floor is 70 px.
  float canvas_h = std::max(70.0f, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing() - style.ItemSpacing.y);
  ImGui::BeginChild("cards_canvas", ImVec2(0, canvas_h), false, ImGuiWindowFlags_HorizontalScrollbar);
  float avail = ImGui::GetContentRegionAvail().x;
  // Each pane takes half of the wider of the free width and the 560 × s minimum. With s = 1, 1000
  // px free and 8 px spacing, each pane is 496 px. With 400 px free the panes stay 280 px wide and
  // the canvas scrolls horizontally.
  float pane_w = (std::max(560 * s + style.ItemSpacing.x, avail) - style.ItemSpacing.x) / 2;
  // When the minimum width overflows the canvas, the horizontal scrollbar's height is taken from
  // the panes.
  float pane_h = std::max(60.0f, ImGui::GetContentRegionAvail().y -
                                     (avail < 560 * s + style.ItemSpacing.x ? style.ScrollbarSize : 0));
  card_pane(m, 0, ImVec2(pane_w, pane_h));
  ImGui::SameLine(0, style.ItemSpacing.x);
  card_pane(m, 1, ImVec2(pane_w, pane_h));
  ImGui::EndChild();
  if (!st().card_status.empty()) {
    ImGui::TextUnformatted(zivo_fit_text(st().card_status, ImGui::GetContentRegionAvail().x).c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", st().card_status.c_str());
    zivo_record_item(("status:" + st().card_status).c_str());
  }
  // The details popup and the confirmations are drawn inside the manager's modal, so they open on
  // top of it.
  zivo_card_save_details_draw();
  zivo_card_confirmations_draw();
  // When manager_open is cleared, the modal closes on this frame.
  if (!st().manager_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
