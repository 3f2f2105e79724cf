/*
 * Draws the disc side of the game card and loads the OpenGL textures it shows. One process-wide
 * Gallery holds the cover textures and paths for the current disc serial. zivo_cover_gallery
 * compares the serial each frame, and when it changes it releases the old covers and rebuilds them
 * from the artwork folder under a shared size budget. It then draws the current cover with arrows
 * and an enlarging modal. All texture loading goes through texture_from_file, which refuses
 * oversized pictures before decoding and can colour-key them. The verdict panel and the setup disc
 * list read the model's disc state and record each drawn control with zivo_record_item.
 */
#include "launcher/ui/disc_media.h"

#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/backend.h"
#include "launcher/ui/covers.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/platform_window.h"
#include "launcher/ui/widgets.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One gallery for the process: the disc serial its covers were loaded for.
struct Gallery {
  // The disc serial the loaded covers belong to; a different serial on the next gallery call frees
  // everything and scans again.
  std::string key;
  // Kept parallel to textures: rebuild pushes both together, so entry i of each is the same cover.
  std::vector<std::string> paths;
  std::vector<ZivoTexture> textures;
  // Position of the shown cover in textures; the gallery resets it to 0 when it is not below the
  // cover count.
  int index = 0;
  // Set by a click on the cover and cleared by Close, a modal dismiss key, or the modal no longer
  // being open.
  bool popup = false;
};
Gallery g_gallery;

// Joins prefix and label into one recorded label; snprintf truncates anything past 199 characters.
void record(const char* prefix, const char* label) {
  char text[200];
  snprintf(text, sizeof text, "%s%s", prefix, label);
  zivo_record_item(text);
}

// The model's artwork folder when it is set and non-empty, otherwise the asset path "artwork" with
// trailing slashes stripped. The size check keeps a lone "/" intact.
std::string artwork_base(const ZivoModel* m) {
  if (m->artwork_folder && *m->artwork_folder) return m->artwork_folder;
  std::string base = zivo_asset_path("artwork");
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// Loads every scanned cover of KEY in order. Files that fail to load are skipped. total
// accumulates across accepted covers, and a cover the budget refuses is freed right away. The loop
// continues, so later covers are still tried.
void rebuild(const ZivoModel* m, const std::string& key) {
  unsigned long long total = 0;
  for (const std::string& path : zivo_scan_covers(artwork_base(m), key)) {
    ZivoTexture t{};
    if (!zivo_texture_load(path.c_str(), &t)) continue;
    if (!zivo_cover_within_budget(&total, t.width, t.height)) {
      zivo_texture_free(&t);
      continue;
    }
    g_gallery.textures.push_back(t);
    g_gallery.paths.push_back(path);
  }
}

}  // namespace

namespace {

// Shared loader. A negative tolerance means no colour key. OUT is reset first, so on every failure
// the caller sees an empty texture with id 0.
bool texture_from_file(const char* path, int tolerance, ZivoTexture* out, std::string* why) {
  *out = ZivoTexture{};
  int w = 0, h = 0;
  // Only the size is probed here, so an oversized picture is refused before any pixels are
  // decoded.
  if (!zivo_image_size(path, &w, &h)) {
    if (why) *why = "no picture could be read";
    return false;
  }
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  // The 64-bit product keeps w*h from overflowing int. With the header's limit of 16,777,216
  // pixels, 5000 x 4000 = 20,000,000 is refused. A GL limit of 0 skips the per-side check.
  if ((int64_t)w * h > kZivoMaxImagePixels || (limit > 0 && (w > limit || h > limit))) {
    if (why) *why = std::to_string(w) + " x " + std::to_string(h) + " is over the picture limit";
    return false;
  }
  // Decoding can still fail after a good size probe, and it rewrites w and h with the decoded
  // size.
  unsigned char* px = zivo_image_load_rgba(path, &w, &h);
  if (!px) {
    if (why) *why = "no picture could be read";
    return false;
  }
  // The key colour is the top-left pixel's RGB. With tolerance 8 and key (255,0,255), pixel
  // (250,4,255) becomes transparent, while (240,0,255) keeps its alpha because 15 > 8.
  if (tolerance >= 0) {
    const unsigned char key[3] = {px[0], px[1], px[2]};
    for (size_t i = 0, n = (size_t)w * h; i < n; ++i) {
      unsigned char* p = px + i * 4;
      if (std::abs(p[0] - key[0]) <= tolerance && std::abs(p[1] - key[1]) <= tolerance &&
          std::abs(p[2] - key[2]) <= tolerance)
        p[3] = 0;
    }
  }
  // Linear filtering with edge clamping. Unpack alignment 1 matches the tightly packed 4-byte RGBA
  // rows, and the binding is cleared after the upload.
  GLuint id = 0;
  glGenTextures(1, &id);
  if (id) {
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // The decoded pixels are freed on both paths, because GL keeps its own copy after glTexImage2D.
  free(px);
  if (!id) {
    if (why) *why = "no texture could be made";
    return false;
  }
  *out = ZivoTexture{id, w, h};
  return true;
}

}  // namespace

// Plain load: passes -1, so no pixel is made transparent.
bool zivo_texture_load(const char* path, ZivoTexture* out, std::string* why) {
  return texture_from_file(path, -1, out, why);
}

// A negative tolerance is raised to 0, so a keyed load always keys. At 0 only exact matches of the
// top-left colour go transparent.
bool zivo_texture_load_keyed(const char* path, int tolerance, ZivoTexture* out, std::string* why) {
  return texture_from_file(path, tolerance < 0 ? 0 : tolerance, out, why);
}

// Deletes the GL texture only for a non-zero id and then empties the struct, so a second free of
// the same texture does nothing.
void zivo_texture_free(ZivoTexture* t) {
  if (t->id) {
    GLuint id = t->id;
    glDeleteTextures(1, &id);
  }
  *t = ZivoTexture{};
}

// Frees every cover and resets the whole Gallery, including key, index and popup. The next gallery
// call with a non-empty serial therefore rebuilds.
void zivo_cover_gallery_release() {
  for (ZivoTexture& t : g_gallery.textures) zivo_texture_free(&t);
  g_gallery = Gallery{};
}

const std::vector<std::string>& zivo_cover_gallery_paths() { return g_gallery.paths; }
int zivo_cover_gallery_index() { return g_gallery.index; }

// The scale is the smaller of the two ratios, so the whole picture fits. A 200x300 texture in a
// 100x100 box gives s = 1/3 and is drawn 66.7x100, shifted right by (100-66.7)/2 ≈ 16.7. A missing
// texture or an empty box draws nothing but still places the button.
bool zivo_draw_image_fit(const ZivoTexture* t, float w, float h, const char* id) {
  float dw = 0, dh = 0;
  if (t && t->id && t->width > 0 && t->height > 0 && w > 0 && h > 0) {
    float s = std::min(h / (float)t->height, w / (float)t->width);
    dw = (float)t->width * s;
    dh = (float)t->height * s;
  }
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w - dw) / 2);
  ImVec2 a = ImGui::GetCursorScreenPos();
  if (dw > 0 && dh > 0)
    ImGui::GetWindowDrawList()->AddImage((ImTextureID)(uintptr_t)t->id, a, ImVec2(a.x + dw, a.y + dh), ImVec2(0, 0),
                                         ImVec2(1, 1), IM_COL32_WHITE);
  // The button is at least 1x1 because ImGui refuses a zero-size invisible button. It keeps the
  // click target and the item rectangle even when nothing was drawn.
  return ImGui::InvisibleButton(id, ImVec2(std::max(dw, 1.0f), std::max(dh, 1.0f)));
}

// Reloads on a serial change, then draws the current cover or the title's box art, with arrows and
// a counter when there are two or more covers.
void zivo_cover_gallery(ZivoModel* m, float height, float width) {
  std::string key = m->disc.serial;
  if (key != g_gallery.key) {
    zivo_cover_gallery_release();
    g_gallery.key = key;
    rebuild(m, key);
  }
  int n = (int)g_gallery.textures.size();
  const ZivoTexture* box_art = zivo_cover_picture();
  // With neither covers nor box art, only the empty cover frame and a note are drawn.
  if (n == 0 && !box_art) {
    // No cover and no box art: the empty frame and its note.
    zivo_draw_cover(nullptr, height, width);
    ImGui::TextDisabled("%s", zivo_tr("No readable cover images in this folder."));
    zivo_record_item("covers: none");
    return;
  }
  // Wraps a stale index after a rebuild; for example, index 4 with 2 covers becomes 0.
  if (g_gallery.index >= n) g_gallery.index = 0;
  // Without a cover of the disc's own the title's box art stands in.
  const ZivoTexture* c = n ? &g_gallery.textures[g_gallery.index] : box_art;
  // The side margins reserve room for the arrow buttons only when there is more than one cover.
  // The image width shrinks by both margins, but never below 1.
  float margin = n <= 1 ? 0 : ImGui::GetFrameHeight() + 4;
  ImVec2 start = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(start.x + margin, start.y));
  if (zivo_draw_image_fit(c, std::max(1.0f, width - 2 * margin), height, "##enlarge_cover")) g_gallery.popup = true;
  if (n)
    record("cover:", g_gallery.paths[g_gallery.index].c_str());
  else
    zivo_record_item("cover: box art");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr("Click to enlarge"));
  // The cursor after the cover, so the counter can be placed below both the cover and the arrows.
  ImVec2 after = ImGui::GetCursorPos();
  if (n >= 2) {
    ImGui::SetCursorPos(ImVec2(start.x, start.y + height / 2));
    // The index wraps both ways. With n = 3, previous from 0 gives (0+3-1)%3 = 2, and next from 2
    // gives 0.
    if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left)) g_gallery.index = (g_gallery.index + n - 1) % n;
    zivo_record_item("cover previous");
    ImGui::SetCursorPos(ImVec2(start.x + width - ImGui::GetFrameHeight(), start.y + height / 2));
    if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right)) g_gallery.index = (g_gallery.index + 1) % n;
    zivo_record_item("cover next");
    // The counter row starts below whichever is lower: the cover's end, or the full requested
    // height plus item spacing.
    ImGui::SetCursorPos(ImVec2(start.x, std::max(after.y, start.y + height + ImGui::GetStyle().ItemSpacing.y)));
    ImGui::TextDisabled("%u / %u", (unsigned)(g_gallery.index + 1), (unsigned)n);
    char count[32];
    snprintf(count, sizeof count, "covers %u / %u", (unsigned)(g_gallery.index + 1), (unsigned)n);
    zivo_record_item(count);
  }
  // The popup is opened only when it is not open yet. Its size, 80% x 85% of the main viewport,
  // applies only as it appears, so later resizing by the user is kept.
  if (g_gallery.popup) {
    if (!ImGui::IsPopupOpen("Cover gallery")) ImGui::OpenPopup("Cover gallery");
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowSize(ImVec2(vp->Size.x * 0.8f, vp->Size.y * 0.85f), ImGuiCond_Appearing);
    if (ImGui::BeginPopupModal("Cover gallery", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
      float fh = ImGui::GetFrameHeightWithSpacing();
      ImVec2 avail = ImGui::GetContentRegionAvail();
      // The image area leaves two frame heights at the bottom for the Close button row.
      zivo_draw_image_fit(c, avail.x, avail.y - 2 * fh, "##large_cover");
      if (ImGui::Button(zivo_tr("Close")) || zivo_modal_key_dismissed()) {
        g_gallery.popup = false;
        ImGui::CloseCurrentPopup();
      }
      zivo_record_item("Close cover gallery");
      ImGui::EndPopup();
    } else {
      // When the modal was not shown, the flag is cleared so the popup is not reopened on the next
      // frame.
      g_gallery.popup = false;
    }
  }
}

// Maps the model's verdict (1 verified, 2 warnings, 3 failed, anything else not recognized) to
// text, colour, mark and icon. It then adds the disc selection for multi-disc sets and a checklist
// table.
void zivo_disc_verdict_panel(ZivoModel* m, const ZivoTheme* t, float width) {
  ImVec4 dim = zivo_theme_colour(t, kThemeTextDim), ok = zivo_theme_colour(t, kThemeOk),
         warn = zivo_theme_colour(t, kThemeWarn), failed(0.945f, 0.322f, 0.322f, 1);
  const char* text;
  ImVec4 colour;
  int mark;       // -1 none, 1 check, 0 cross
  int icon_kind;  // 0 ok, 1 warning, 2 failed, 3 none
  static const char* const kIconNames[4] = {"ok", "warning", "failed", "none"};
  if (!m->game_selected) {
    text = "No disc selected", colour = dim, mark = -1, icon_kind = 3;
  } else if (m->disc_verdict == 1) {
    text = "Disc verified", colour = ok, mark = 1, icon_kind = 0;
  } else if (m->disc_verdict == 2) {
    text = "Disc verified (warnings)", colour = warn, mark = 0, icon_kind = 1;
  } else if (m->disc_verdict == 3) {
    text = "Disc verification failed", colour = failed, mark = 0, icon_kind = 2;
  } else {
    text = "Disc not recognized", colour = warn, mark = 0, icon_kind = 3;
  }
  // The verdict's icon from the assets folder, 1.35 times the font size high in its own shape; without
  // it the drawn mark stands in (none without a file).
  const ZivoTexture* icon = zivo_verdict_picture(icon_kind);
  const char* shown = zivo_tr(text);
  float f = ImGui::GetFontSize();
  // The icon is 1.35 font sizes high, with its width from the picture's own aspect. lead is the
  // space before the text: the icon width + 6, the font size + 6 for a drawn mark, or 0.
  float icon_h = 1.35f * f, icon_w = 0;
  if (icon) icon_w = icon_h * (float)icon->width / (float)icon->height;
  float lead = icon ? icon_w + 6 : mark >= 0 ? f + 6 : 0;
  float row = lead + ImGui::CalcTextSize(shown).x;
  // Centres icon plus text in WIDTH. With width 300 and a 180-wide row, the row starts 60 in, and
  // a row wider than WIDTH starts at the left.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - row) / 2));
  if (icon) {
    zivo_image_fit(icon, icon_w, icon_h);
    record("verdict icon:", kIconNames[icon_kind]);
    ImGui::SameLine(0, 6);
  } else if (mark >= 0) {
    zivo_draw_verdict_mark(mark == 1, t);
    ImGui::SameLine(0, 6);
  }
  ImGui::TextColored(colour, "%s", shown);
  record("disc verdict:", text);
  ImGui::Dummy(ImVec2(0, 8));
  // The disc combo is shown only for sets of two or more discs, and only while the cache path is
  // not fixed.
  if (!m->cache_path_fixed && m->disc_count >= 2) {
    ImGui::TextColored(dim, "%s", zivo_tr("Disc Selection"));
    ImGui::Dummy(ImVec2(0, 4));
    int cur = zivo_current_disc(m);
    ImGui::SetNextItemWidth(width);
    bool open = ImGui::BeginCombo("##disc_selection", zivo_disc_label(m, cur));
    zivo_record_item("ctl:Disc Selection");
    if (open) {
      for (int i = 0; i < m->disc_count; ++i) {
        ImGui::PushID(i);
        // Choosing an entry switches the model's disc through zivo_switch_disc.
        if (ImGui::Selectable(zivo_disc_label(m, i), i == cur)) zivo_switch_disc(m, i);
        record("disc:", zivo_disc_label(m, i));
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, 10));
  }
  // Without a selected game, every checklist row shows the dash and gets no mark (good -1).
  bool file = m->game_selected;
  bool netplay = m->netplay_present;
  if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp)) {
    // The key column is at least 96 wide, or as wide as the translated "ISO header" plus 18,
    // whichever is larger.
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed,
                            std::max(96.0f, ImGui::CalcTextSize(zivo_tr("ISO header")).x + 18));
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28);
    // One checklist row. good 1 draws a check, 0 a cross, and a negative value draws no mark. The
    // recorded "check:K:V" label is cut at 95 characters.
    auto line = [&](const char* k, const char* v, int good) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextColored(dim, "%s", zivo_tr(k));
      ImGui::TableSetColumnIndex(1);
      ImGui::TextUnformatted(v);
      char label[96];
      snprintf(label, sizeof label, "check:%s:%s", k, v);
      zivo_record_item(label);
      ImGui::TableSetColumnIndex(2);
      if (good >= 0) zivo_draw_verdict_mark(good == 1, t);
    };
    const char* dash = "\xE2\x80\x94";
    line("Serial", m->disc.serial[0] ? m->disc.serial : dash, file ? (m->disc.serial[0] ? 1 : 0) : -1);
    line("Region", m->disc.region[0] ? m->disc.region : dash, file ? (m->disc.region[0] ? 1 : 0) : -1);
    line("ISO header", !file ? dash : m->disc.header_ok ? zivo_tr("OK") : zivo_tr("Mismatch"),
         file ? m->disc.header_ok : -1);
    // An SBI state of 2 shows OK and 1 shows Missing; any other state shows N/A. Only Missing gets
    // a cross.
    const char* sbi = m->disc.sbi_state == 2 ? "OK" : m->disc.sbi_state == 1 ? "Missing" : "N/A";
    line("SBI File", file ? zivo_tr(sbi) : dash, file ? (m->disc.sbi_state != 1) : -1);
    // The Tracks row exists only with netplay present and a game selected. Its mark follows
    // tracks_ok even when the count shows the dash.
    if (netplay && file) {
      char tracks[16];
      snprintf(tracks, sizeof tracks, "%d", m->disc.track_count);
      line("Tracks", m->disc.track_count > 0 ? tracks : dash, m->disc.tracks_ok ? 1 : 0);
    }
    ImGui::EndTable();
  }
  // The disc message is shown, wrapped to WIDTH in the warning colour, only when the netplay track
  // check failed and a message exists.
  if (netplay && file && m->disc.message[0] && !m->disc.tracks_ok) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, warn);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(m->disc.message);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
}

// The located count is green when every disc is located and in the warning colour otherwise. Each
// disc row shows its label, path or expected name, and Browse.
void zivo_setup_disc_list(ZivoModel* m, const ZivoTheme* t, const std::vector<std::string>& patterns,
                          const char* pattern_text, const char* note) {
  int count = zivo_disc_count(m), located = zivo_discs_located(m);
  ImGui::TextColored(zivo_theme_colour(t, located == count ? kThemeOk : kThemeWarn), zivo_tr("%d of %d located"),
                     located, count);
  char label[600];
  snprintf(label, sizeof label, "located:%d/%d", located, count);
  zivo_record_item(label);
  ImGui::SameLine();
  ImGui::TextColored(zivo_theme_colour(t, kThemeTextDim), "%s", zivo_tr("- all discs are required."));
  ImGui::SameLine();
  ImGui::TextColored(zivo_theme_colour(t, kThemeTextDim), "(?)");
  if (ImGui::IsItemHovered() && note && *note) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(32 * ImGui::GetFontSize());
    ImGui::TextUnformatted(zivo_tr(note));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  // The child is sized to exactly COUNT frame rows plus padding, so it needs no scrollbar.
  float rows_h = count * ImGui::GetFrameHeightWithSpacing() + 2 * style.WindowPadding.y;
  ImGui::BeginChild("##setup_discs", ImVec2(0, rows_h), true, ImGuiWindowFlags_NoScrollbar);
  for (int i = 0; i < count; ++i) {
    ImGui::PushID(i);
    float row_x = ImGui::GetCursorPosX();
    float row_w = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(zivo_disc_label(m, i));
    // The path column starts 72 in. Browse sits at row_w - 88, but never left of the path column.
    ImGui::SameLine(row_x + 72);
    if (zivo_disc_present(m, i)) {
      // The path is shortened to the row width minus 100, and the full path is shown in the
      // tooltip.
      std::string shown = zivo_fit_text(zivo_disc_path(m, i), row_w - 100);
      ImGui::TextUnformatted(shown.c_str());
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_disc_path(m, i));
      snprintf(label, sizeof label, "disc%d:%s", i + 1, zivo_disc_path(m, i));
    } else {
      // A missing disc shows the file name the model expects for it, or "(not selected)" when that
      // name is empty.
      const char* name = zivo_disc_default_name(m, i);
      ImGui::TextColored(zivo_theme_colour(t, kThemeTextDim), "%s", *name ? name : zivo_tr("(not selected)"));
      if (*name && ImGui::IsItemHovered()) ImGui::SetTooltip(zivo_tr("Look for a file named:\n%s"), name);
      snprintf(label, sizeof label, "disc%d:missing", i + 1);
    }
    zivo_record_item(label);
    ImGui::SameLine(row_x + std::max(72.0f, row_w - 88));
    if (ImGui::Button(zivo_tr("Browse"), ImVec2(88, 0))) {
      char title[128];
      snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", zivo_disc_label(m, i));
      // The picked file becomes disc I's path; the callback ignores a null path.
      ZivoFileRequest r = zivo_game_file_request(m, title, patterns, pattern_text, true);
      r.callback = [m, i](const char* path) {
        if (path) zivo_set_disc_path(m, i, path);
      };
      zivo_file_request_run(m, std::move(r));
    }
    snprintf(label, sizeof label, "disc%d:Browse", i + 1);
    zivo_record_item(label);
    ImGui::PopID();
  }
  ImGui::EndChild();
  // Find is enabled only when some but not all discs are located. 1 of 3 enables it, while 0 of 3
  // or 3 of 3 disables it. For 0 located a hint is still shown on hover.
  bool can = located >= 1 && located < count;
  ImGui::BeginDisabled(!can);
  bool find = ImGui::Button(zivo_tr("Find other discs"), ImVec2(150, 28));
  ImGui::EndDisabled();
  zivo_record_item("Find other discs");
  if (located == 0 && zivo_item_hovered_even_disabled())
    ImGui::SetTooltip("%s", zivo_tr("Pick one disc first, then this looks for the rest."));
  // The outcome is written to the model's job_status as a count of newly located images or a note
  // to browse.
  if (find && can) {
    int found = zivo_find_other_discs(m);
    if (found > 0)
      snprintf(m->job_status, sizeof m->job_status, zivo_tr("Located %d more disc image(s)."), found);
    else
      snprintf(m->job_status, sizeof m->job_status, "%s",
               zivo_tr("No sibling disc images found next to the one you picked -- browse for them."));
  }
}
