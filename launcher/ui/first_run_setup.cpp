/*
 * Draws the first-run setup wizard and the two progress modals for the launcher, once per UI
 * frame, from the shared ZivoModel. zivo_first_run_setup polls the job worker and starts queued
 * jobs. It then shows one of three things: the working modal while a job runs, an embedded file
 * browser, or one of two pages. The toolchain page comes first when the build has toolchain hooks
 * and setup_ok is unset. The files page covers BIOS, game file, generate step and finish. Buttons,
 * status lines and tooltips are also passed to zivo_record_item, so a rig can read what the player
 * sees.
 */
#include "launcher/ui/first_run_setup.h"

#include "launcher/ui/disc_media.h"

#include "launcher/core/bios.h"
#include "launcher/core/entry.h"
#include "launcher/core/jobs.h"
#include "launcher/core/mod_ops.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/file_browser.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/system_pages.h"
#include "launcher/ui/widgets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The tool pack's home and its releases (a project of our own naming).
constexpr const char* kPackRepoLabel = "velnora/toolchains";
constexpr const char* kPackRepoUrl = "https://github.com/velnora/toolchains";
constexpr const char* kPackReleasesUrl = "https://github.com/velnora/toolchains/releases";

// Values line up with what zivo_console_kind_of returns, since console_kind casts that integer
// straight to this enum.
enum ConsoleKind { kOther = 0, kPlayStation = 1, kGba = 2, kSnes = 3 };

// The profiles write console names in upper case: the kind is found without regard to case.
ConsoleKind console_kind(const ZivoModel* m) { return (ConsoleKind)zivo_console_kind_of(m->console_name); }

// The project page of the disc-dump tool the PlayStation hints name.
constexpr const char* kRedumperUrl = "https://github.com/superg/redumper";

// True when PATH ends in ".bin" or ".img" (from its last '.', any case): a single track image.
const char* track_extension(const char* path) {
  const char* dot = strrchr(path, '.');
  if (!dot) return nullptr;
  for (const char* e : {".bin", ".img"})
    if (strlen(dot) == 4 && tolower((unsigned char)dot[1]) == e[1] && tolower((unsigned char)dot[2]) == e[2] &&
        tolower((unsigned char)dot[3]) == e[3])
      return dot;
  return nullptr;
}

// An empty title falls back to the same text as a null one, so format strings never receive an
// empty name.
const char* name_of(const ZivoModel* m) { return m->title && *m->title ? m->title : "this game"; }
// The word names the game file in headings and buttons, e.g. "Browse ROM" when the model gives no
// file_word.
const char* word_of(const ZivoModel* m) { return m->file_word && *m->file_word ? m->file_word : "ROM"; }

// Text is translated here, so callers pass the untranslated source string.
void wrapped(const ZivoTheme* t, int role, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(t, role));
  ImGui::TextWrapped("%s", zivo_tr(text));
  ImGui::PopStyleColor();
}

// A status or error line under a page; recorded so the rig can read what the player sees.
void status_line(const ZivoTheme* t, int role, const char* text) {
  // Empty status or error buffers draw and record nothing; callers can pass m->job_status and
  // m->job_error unconditionally. The recorded label is cut to 299 bytes.
  if (!text[0]) return;
  wrapped(t, role, text);
  char label[300];
  snprintf(label, sizeof label, "%s: %s", role == kThemeWarn ? "error" : "status", text);
  zivo_record_item(label);
}

// The label is recorded untranslated, with any "##" id suffix, even when disabled. The return also
// checks enabled, so a click on a disabled button never counts.
bool button(const char* label, ImVec2 size, bool enabled = true) {
  ImGui::BeginDisabled(!enabled);
  bool hit = ImGui::Button(zivo_tr(label), size);
  ImGui::EndDisabled();
  zivo_record_item(label);
  return hit && enabled;
}

// The reason a control is disabled, while it is hovered; recorded as "tooltip:TEXT" for the rig.
void tooltip_if_hovered(const char* text) {
  // Null or empty text shows nothing, so callers may build an empty reason and still call this.
  if (!text || !*text || !zivo_item_hovered_even_disabled()) return;
  ImGui::SetTooltip("%s", zivo_tr(text));
  char label[300];
  snprintf(label, sizeof label, "tooltip:%s", text);
  zivo_record_item(label);
}

// The page has two modes. It offers an update when the pack is ready but a newer one is pending;
// otherwise it offers a first install. Either automatic download or a chosen zip must be set
// before Next/Update can start zivo_start_toolchain_job.
void toolchain_page(ZivoModel* m, const ZivoTheme* t) {
  bool update = m->toolchain_ready && zivo_toolchain_update_pending(m);
  char text[600];
  ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(t, kThemeAccent));
  ImGui::TextUnformatted(zivo_tr(update ? "Toolchain update" : "Build tools"));
  ImGui::PopStyleColor();
  snprintf(text, sizeof text,
           zivo_tr(update ? "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                            "install for this session, or install from an offline zip."
                          : "%s builds game sources on your machine. Install the portable cmake/clang pack "
                            "(cmake-clang-v1), or provide a matching zip for offline setup."),
           name_of(m));
  wrapped(t, kThemeTextDim, text);
  ImGui::Dummy(ImVec2(0, 12));
  ImGui::TextUnformatted(zivo_tr("1. Portable toolchain"));
  wrapped(t, kThemeTextDim,
          "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles (no "
          "per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a release asset "
          "from the repo below).");
  // The installed/latest line shows only when there is an update or a version to report; a missing
  // side prints a dash.
  if (update || m->toolchain_installed[0] || m->toolchain_latest[0]) {
    snprintf(text, sizeof text, "Installed: %s   Latest: %s",
             m->toolchain_installed[0] ? m->toolchain_installed : "\u2014",
             m->toolchain_latest[0] ? m->toolchain_latest : "\u2014");
    ImGui::TextColored(zivo_theme_colour(t, update ? kThemeWarn : kThemeOk), "%s", text);
  }
  ImGui::TextUnformatted(zivo_tr("Source / manual download:"));
  ImGui::SameLine();
  zivo_link(kPackRepoLabel, kPackRepoUrl, t);
  bool automatic = m->toolchain_auto_download != 0;
  const char* box = update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc";
  // Turning automatic download on clears job_error, so a stale failure from a zip attempt does not
  // stay on the page.
  if (ImGui::Checkbox(zivo_tr(box), &automatic)) {
    m->toolchain_auto_download = automatic;
    if (automatic) m->job_error[0] = 0;
  }
  zivo_record_item(box);
  if (!m->toolchain_auto_download) {
    ImGui::TextUnformatted(zivo_tr("Toolchain zip"));
    wrapped(t, kThemeTextDim,
            "Pick a release asset named cmake-clang-v1-*.zip from the toolchain repository's releases (for Linux: "
            "cmake-clang-v1-linux-x64.zip).");
    zivo_link("Open velnora-toolchains releases", kPackReleasesUrl, t);
    bool have = m->toolchain_zip_path[0] != 0;
    ImGui::TextColored(zivo_theme_colour(t, have ? kThemeOk : kThemeWarn), "%s", zivo_tr(have ? "OK" : "Needed"));
    ImGui::SameLine();
    std::string shown = zivo_fit_text(have ? m->toolchain_zip_path : zivo_tr("(none selected)"), 320);
    ImGui::TextColored(zivo_theme_colour(t, have ? kThemeText : kThemeTextDim), "%s", shown.c_str());
    ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    // The callback runs later, when the embedded browser returns a path. It captures only the
    // model pointer, so the model must outlive the request.
    if (button("Browse zip\u2026##tc", ImVec2(128, 32))) {
      ZivoFileRequest r;
      r.kind = 0;
      r.title = "Select cmake-clang-v1 toolchain zip";
      r.patterns = {"*.zip"};
      r.pattern_description = "Toolchain zip archives";
      r.start_path = m->toolchain_zip_path;
      r.embed = true;
      r.callback = [m](const char* path) {
        // A null path means the pick was cancelled; the previous zip path is kept.
        if (!path) return;
        // The copy is capped at 511 characters so it fits the model's buffer whatever the picker
        // returns.
        snprintf(m->toolchain_zip_path, sizeof m->toolchain_zip_path, "%.511s", path);
        m->job_error[0] = 0;
      };
      zivo_file_request_run(m, std::move(r));
    }
    ImGui::PopStyleVar();
  }
  status_line(t, kThemeOk, m->job_status);
  status_line(t, kThemeWarn, m->job_error);
  ImGui::Dummy(ImVec2(0, 14));
  // Next stays disabled until zivo_toolchain_step_ready agrees. The tooltip below gives the reason
  // only while it is disabled.
  bool ready = zivo_toolchain_step_ready(m);
  if (button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140, 34), ready)) zivo_start_toolchain_job(m);
  if (!ready) tooltip_if_hovered("Enable automatic download or select a toolchain zip");
  if (update) {
    ImGui::SameLine();
    // Skip is offered only in update mode; zivo_toolchain_keep_current decides what keeping the
    // install means.
    if (button("Skip for now##tc_skip", ImVec2(140, 34))) zivo_toolchain_keep_current(m);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr("Keep the installed toolchain for this session."));
  }
}

// Reads the model's state once at the top, so one frame draws the heading, steps and buttons from
// the same flags. Then it picks one of three headings: BIOS rebuild needed, build already
// generated (confirm picks), or plain setup required.
void files_page(ZivoModel* m, const ZivoTheme* t) {
  ConsoleKind kind = console_kind(m);
  bool generated = zivo_build_generated(m);
  bool bios_rebuild = zivo_bios_needs_rebuild(m);
  // Generate is offered only before the build exists, and only when the model has one of its
  // prepare hooks.
  bool offer_generate = !generated && (m->prepare_hook || m->prepare_hook_plain);
  const char* name = name_of(m);
  const char* word = word_of(m);
  char heading[256], text[700];
  if (bios_rebuild) {
    snprintf(heading, sizeof heading, "%s", zivo_tr("Rebuild required for this BIOS"));
    snprintf(text, sizeof text,
             zivo_tr("%s was built against a different BIOS. Keep your selection below and choose Generate & rebuild "
                     "to compile this one in (you need a disc image for that), or switch back to OpenBIOS to play "
                     "now."),
             name);
  } else if (generated) {
    snprintf(heading, sizeof heading, zivo_tr(m->bios_required ? "Confirm BIOS and %s" : "Confirm %s"), word);
    if (kind == kPlayStation && m->bios_required)
      snprintf(text, sizeof text,
               zivo_tr("This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                       "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks "
                       "were cleared from settings."),
               name);
    else
      snprintf(text, sizeof text,
               zivo_tr(m->bios_required ? "This build is already ready. Confirm a BIOS image and a playable %s below "
                                          "\u2014 previous picks were cleared from settings."
                                        : "This build is already ready. Confirm a playable %s below \u2014 the "
                                          "previous pick was cleared from settings."),
               word);
  } else {
    snprintf(heading, sizeof heading, "%s", zivo_tr("Setup required"));
    const char* f;
    // Console-specific wording is chosen in order. A BIOS-requiring PlayStation or GBA comes
    // first, then SNES, then any BIOS console, then the plain case. Every format takes the name
    // then the file word.
    if (kind == kPlayStation && m->bios_required)
      f = "%s needs a %s to launch. You must legally own the dumps.";
    else if (kind == kGba && m->bios_required)
      f = "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below (you must "
          "legally own these dumps).";
    else if (kind == kSnes)
      f = "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must legally own "
          "this dump).";
    else if (m->bios_required)
      f = "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally own these "
          "dumps).";
    else
      f = "%s needs a playable %s before you can launch. Pick your file below (you must legally own this dump).";
    snprintf(text, sizeof text, zivo_tr(f), name, word);
  }
  ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(t, kThemeAccent));
  ImGui::TextUnformatted(heading);
  ImGui::PopStyleColor();
  zivo_record_item(heading);
  wrapped(t, kThemeTextDim, text);
  ImGui::Dummy(ImVec2(0, 10));

  // The BIOS.
  if (m->bios_required) {
    // BIOS requirement and console kind together pick all four strings; PlayStation marks the BIOS
    // optional because OpenBIOS is the fallback.
    const char* step = kind == kGba ? "1. GBA BIOS (required)" : kind == kPlayStation ? "1. PlayStation BIOS (optional)" : "1. BIOS";
    const char* title = kind == kGba ? "Select GBA BIOS (gba_bios.bin)"
                        : kind == kPlayStation ? "Select PlayStation BIOS (SCPH1001.BIN)"
                                               : "Select BIOS file";
    const char* hint =
        kind == kGba ? "Select gba_bios.bin (16 KB, SHA-1 300c20df\u2026), dumped from your own Game Boy Advance. "
                       "Setup packages do not ship it."
        : kind == kPlayStation ? "Optional \u2014 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB)."
                               : "Browse for a BIOS image required by this console.";
    const char* placeholder = kind == kPlayStation ? "OpenBIOS" : "(none selected)";
    ImGui::TextUnformatted(zivo_tr(step));
    zivo_record_item(step);
    wrapped(t, kThemeTextDim, hint);
    zivo_record_item((std::string("hint: ") + hint).c_str());
    ImGui::TextColored(zivo_theme_colour(t, m->bios_ready ? kThemeOk : kThemeWarn), "%s",
                       zivo_tr(m->bios_ready ? "OK" : "Needed"));
    ImGui::SameLine();
    const char* path = m->settings.bios_path;
    // The buttons at their drawn widths; the path gets what is left of the line, so that the row
    // stays inside the popup.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    float browse_w = zivo_button_width(zivo_tr("Browse BIOS##setup"), 120);
    float open_w = kind == kPlayStation ? zivo_button_width(zivo_tr("Use OpenBIOS##setup"), 128) : 0;
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Width left for the path after the buttons and their spacing, clamped to 40–300. With 560
    // available, buttons 120 and 128 and spacing 8: 560−120−8−136−8 = 288.
    float room = ImGui::GetContentRegionAvail().x - browse_w - spacing -
                 (open_w > 0 ? open_w + spacing : 0) - spacing;
    std::string shown_bios = zivo_fit_text(path[0] ? path : zivo_tr(placeholder), std::max(40.0f, std::min(300.0f, room)));
    ImGui::TextColored(zivo_theme_colour(t, path[0] ? kThemeText : kThemeTextDim), "%s", shown_bios.c_str());
    ImGui::SameLine();
    if (button("Browse BIOS##setup", ImVec2(browse_w, 32))) zivo_pick_bios_file(m, title, true);
    if (kind == kPlayStation) {
      ImGui::SameLine();
      // Selecting an empty BIOS path means OpenBIOS. The button is disabled when the path is
      // already empty, which is also when the hover text says OpenBIOS is already selected.
      if (button("Use OpenBIOS##setup", ImVec2(open_w, 32), path[0] != 0)) zivo_select_bios(m, "");
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", zivo_tr(path[0] ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected."));
    }
    ImGui::PopStyleVar();
    if (m->bios_status[0])
      wrapped(t, m->bios_warning || m->bios_needs_rebuild ? kThemeWarn : kThemeTextDim, m->bios_status);
    ImGui::Dummy(ImVec2(0, 12));
  }

  // The game file.
  const char* number = m->bios_required ? "2" : "1";
  bool ok = zivo_game_file_readable(m);
  // Sets of two or more discs use the shared disc list. A single disc gets the one-file row below,
  // with its own browse button and track warning.
  if (zivo_disc_count(m) >= 2) {
    snprintf(text, sizeof text, "%s. Disc images (%d)", number, zivo_disc_count(m));
    ImGui::TextUnformatted(zivo_tr(text));
    zivo_setup_disc_list(m, t, {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"},
                         "Disc image (.cue .bin .img .iso .car .chd)",
                         "Every disc of the set is needed: a .cue with its .bin tracks, a .chd, or an official "
                         "re-release image (.car). A single-track .bin or .iso cannot be turned into a multitrack "
                         "disc; Redump-style dumps are the usual source, and redumper makes them from the disc. "
                         "Point Generate at the .cue.");
  } else {
  snprintf(text, sizeof text, "%s. %s image", number, word);
  ImGui::TextUnformatted(zivo_tr(text));
  if (kind == kPlayStation) {
    wrapped(t, kThemeTextDim,
            "This game needs its disc as a .cue with its .bin tracks, a .chd, or an official re-release image "
            "(.car). The number of tracks matters: multitrack discs are usually Redump-formatted dumps, which "
            "redumper makes from the disc. A single-track .bin or .iso cannot be turned into a multitrack disc.");
    zivo_link("Open redumper", kRedumperUrl, t);
  } else {
    const char* hint = kind == kGba    ? "Select your verified Game Boy Advance ROM (.gba)."
                       : kind == kSnes ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                       : "Select your game ROM file.";
    wrapped(t, kThemeTextDim, hint);
    zivo_record_item((std::string("hint: ") + hint).c_str());
  }
  ImGui::TextColored(zivo_theme_colour(t, ok ? kThemeOk : kThemeWarn), "%s", zivo_tr(ok ? "OK" : "Needed"));
  ImGui::SameLine();
  std::string shown = zivo_fit_text(m->game_path[0] ? m->game_path : zivo_tr("(none selected)"), 360);
  ImGui::TextColored(zivo_theme_colour(t, m->game_path[0] ? kThemeText : kThemeTextDim), "%s", shown.c_str());
  ImGui::SameLine();
  char browse[96];
  snprintf(browse, sizeof browse, "Browse %s##setup", word);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
  // Patterns and description come from the model, so the picker filters for this console's file
  // types. The callback hands the chosen path to zivo_select_game_file, and a cancel (null)
  // changes nothing.
  if (button(browse, ImVec2(128, 32))) {
    std::vector<std::string> patterns;
    std::string description;
    zivo_game_file_patterns(m, &patterns, &description);
    char title[128];
    snprintf(title, sizeof title, kind == kPlayStation ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s", word);
    ZivoFileRequest r = zivo_game_file_request(m, title, patterns, description.c_str(), true);
    r.callback = [m](const char* path) {
      if (path) zivo_select_game_file(m, path);
    };
    zivo_file_request_run(m, std::move(r));
  }
  ImGui::PopStyleVar();
  // Warns only for PlayStation games whose chosen path ends in a single-track extension; the
  // condition yields null for any other console or an empty path.
  if (const char* ext = kind == kPlayStation && m->game_path[0] ? track_extension(m->game_path) : nullptr) {
    char warn[256];
    snprintf(warn, sizeof warn,
             zivo_tr("You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack discs "
                     "are handled correctly."),
             ext);
    wrapped(t, kThemeWarn, warn);
    zivo_record_item((std::string("warning: ") + warn).c_str());
  }
  }

  // The generate step.
  if (offer_generate) {
    ImGui::Dummy(ImVec2(0, 12));
    const char* step = m->bios_required ? "3" : "2";
    // A label from the model overrides the built-in wording, which depends on console kind.
    if (m->generate_label && *m->generate_label)
      snprintf(text, sizeof text, "%s. %s", step, m->generate_label);
    else
      snprintf(text, sizeof text, kind == kPlayStation ? "%s. Generate from disc" : "%s. Convert raw dump (optional)",
               step);
    ImGui::TextUnformatted(zivo_tr(text));
    wrapped(t, kThemeTextDim,
            m->generate_description && *m->generate_description ? m->generate_description
            : kind == kPlayStation
                ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with the local "
                  "SDK, then verifies digests against the game identity. Always point Generate at the .cue when one "
                  "exists."
                : "If your disc image is a raw dump that this game cannot boot directly, convert it here. Output is "
                  "written next to the game.");
    // Button label priority: the model's own text, then "Generate & rebuild" when a rebuild
    // follows generate and a rebuild hook exists, then a console-specific default.
    const char* label = m->generate_button && *m->generate_button ? m->generate_button
                        : (m->rebuild_after_generate && m->rebuild_hook) ? "Generate & rebuild\u2026"
                        : kind == kPlayStation                           ? "Prepare disc\u2026"
                                                                          : "Convert raw dump\u2026";
    // In this mode generate works on the already selected game file, so it is disabled until that
    // file is readable. Otherwise the button opens its own picker for the source dump.
    if (m->generate_uses_game_file) {
      if (button(label, ImVec2(240, 32), ok)) zivo_start_disc_prepare(m, m->game_path);
      if (!ok) {
        char why[128];
        snprintf(why, sizeof why, zivo_tr("Select a verified %s first"), word);
        tooltip_if_hovered(why);
      }
    } else if (button(label, ImVec2(240, 32))) {
      ZivoFileRequest r;
      r.kind = 0;
      if (kind == kPlayStation) {
        r.title = "Select disc (.cue/.bin/.car)";
        r.patterns = {"*.cue", "*.bin", "*.car"};
        r.pattern_description = "PlayStation disc (.cue/.bin/.car)";
      } else {
        r.title = "Select raw disc dump to convert";
        r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
        r.pattern_description = "Disc dump";
      }
      r.embed = true;
      r.callback = [m](const char* path) {
        if (path) zivo_start_disc_prepare(m, path);
      };
      zivo_file_request_run(m, std::move(r));
    }
  }

  // Spacers are added only when there is a line to space, keeping the layout tight when both
  // buffers are empty.
  if (m->job_status[0]) ImGui::Dummy(ImVec2(0, 8));
  status_line(t, kThemeOk, m->job_status);
  if (m->job_error[0]) ImGui::Dummy(ImVec2(0, 6));
  status_line(t, kThemeWarn, m->job_error);
  ImGui::Dummy(ImVec2(0, 14));

  if (m->toolchain_hooks) {
    // Back clears setup_ok, which makes zivo_first_run_setup show the toolchain page again next
    // frame. It also drops keep-current and clears both job messages.
    if (button("Back", ImVec2(100, 34))) {
      m->setup_ok = 0;
      m->toolchain_keep_current = 0;
      m->job_error[0] = m->job_status[0] = 0;
    }
    ImGui::SameLine();
  }
  // While a BIOS rebuild is pending and generate is not on the page, the rebuild and OpenBIOS
  // choices replace the finish button.
  if (bios_rebuild && !offer_generate) {
    const char* refusal = zivo_bios_prepare_refusal(m);
    const char* rebuild = zivo_bios_prepare_available(m) ? zivo_bios_prepare_label(m) : "Generate & rebuild";
    // The rebuild button is disabled whenever zivo_bios_prepare_refusal returns a reason, and that
    // reason becomes its tooltip.
    if (button(rebuild, ImVec2(220, 34), refusal == nullptr)) zivo_start_bios_rebuild(m);
    if (refusal) tooltip_if_hovered(refusal);
    ImGui::SameLine();
    if (button("Use OpenBIOS", ImVec2(zivo_button_width(zivo_tr("Use OpenBIOS"), 130), 34))) zivo_select_bios(m, "");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr("Play now with the bundled OpenBIOS (no rebuild)."));
    ImGui::SameLine();
  } else if (m->setup_required) {
    // When setup_required is set, no confirm button is drawn: setup finishes on its own in the
    // first frame it can. That skips while the action is a rebuild.
    if (zivo_setup_can_finish(m) && m->action != kZivoActionRebuild) zivo_setup_finish(m);
  } else {
    char confirm[128];
    if (generated)
      snprintf(confirm, sizeof confirm, zivo_tr(m->bios_required ? "Confirm BIOS and %s" : "Confirm %s"), word);
    else
      snprintf(confirm, sizeof confirm, "%s", zivo_tr("Continue to launcher"));
    bool can = zivo_setup_can_finish(m);
    if (button(confirm, ImVec2(220, 34), can)) zivo_setup_finish(m);
    // Reasons are checked in order, so the first missing thing is named. If none match, why stays
    // empty and no tooltip appears.
    if (!can) {
      char why[160] = "";
      if (!m->game_selected || !m->game_path[0])
        snprintf(why, sizeof why, zivo_tr("Select a %s first"), word);
      else if (m->job_running)
        snprintf(why, sizeof why, "%s", zivo_tr("Wait for the current job to finish"));
      else if (m->bios_required && zivo_bios_needs_rebuild(m))
        snprintf(why, sizeof why, "%s",
                 zivo_tr(zivo_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                                       : "Generate & rebuild with this BIOS first, or switch to OpenBIOS"));
      else if (m->bios_required && !m->bios_ready)
        snprintf(why, sizeof why, "%s", zivo_tr("BIOS check required"));
      tooltip_if_hovered(why);
    }
    ImGui::SameLine();
  }
  // Setting the close action also makes zivo_first_run_setup close the popup at the end of this
  // frame.
  if (button("Quit", ImVec2(100, 34))) m->action = kZivoActionClose;
}

// Cuts TEXT to the longest prefix (whole UTF-8 sequences) that wraps into two lines of WIDTH,
// with "…" after it.
std::string two_lines(const char* text, float width) {
  // Two font heights plus one pixel of slack is the height that two wrapped lines fit in.
  float limit = 2 * ImGui::GetFontSize() + 1;
  if (ImGui::CalcTextSize(text, nullptr, false, width).y <= limit) return text;
  size_t lo = 0, hi = strlen(text);
  // Binary search over byte lengths for the longest prefix that, with an ellipsis appended, still
  // wraps into two lines. mid is moved back to a UTF-8 lead byte so no sequence is split. With a
  // 10-byte text, mid starts at 5; a fit raises lo to 5, a miss drops hi to 4.
  while (lo < hi) {
    size_t mid = (lo + hi + 1) / 2;
    while (mid > 0 && ((unsigned char)text[mid] & 0xC0) == 0x80) --mid;
    std::string cut = std::string(text, mid) + "\u2026";
    if (mid > lo && ImGui::CalcTextSize(cut.c_str(), nullptr, false, width).y <= limit)
      lo = mid;
    else
      hi = mid > lo ? mid - 1 : lo;
  }
  while (lo > 0 && ((unsigned char)text[lo] & 0xC0) == 0x80) --lo;
  // The ellipsis is always appended here, because a text that fits whole has already returned
  // unchanged.
  return std::string(text, lo) + "\u2026";
}

}  // namespace

// Opens itself whenever a job is running. It closes itself in the first frame after the job stops,
// so callers only need to call it each frame.
void zivo_working_modal(ZivoModel* m, const ZivoTheme* t) {
  const char* id = "Setup progress";
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(480, 0));
  if (m->job_running && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  if (!ImGui::BeginPopupModal(id, nullptr,
                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                  ImGuiWindowFlags_AlwaysAutoResize))
    return;
  // Heading falls back from the job's title to the model's generate button text, then to "Setup".
  const char* heading = m->job_title[0]                                  ? m->job_title
                        : m->generate_button && *m->generate_button      ? m->generate_button
                                                                         : "Setup";
  ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(t, kThemeAccent));
  ImGui::TextUnformatted(zivo_tr(heading));
  ImGui::PopStyleColor();
  zivo_record_item((std::string("working: ") + heading).c_str());
  char text[300];
  snprintf(text, sizeof text, zivo_tr("Please wait \u2014 %s is working. Do not close this window."), name_of(m));
  wrapped(t, kThemeTextDim, text);
  ImGui::Dummy(ImVec2(0, 14));
  const char* status = m->job_status[0] ? m->job_status : "Working\u2026";
  // Statuses starting with "WARNING" or containing a do-not-close phrase are drawn in the warning
  // colour.
  bool warning = strncmp(status, "WARNING", 7) == 0 || strstr(status, "Do not close") || strstr(status, "DO NOT");
  float width = ImGui::GetContentRegionAvail().x;
  std::string shown = two_lines(status, width);
  ImVec2 start = ImGui::GetCursorPos();
  ImGui::PushTextWrapPos(start.x + width);
  ImGui::TextColored(zivo_theme_colour(t, warning ? kThemeWarn : kThemeAccent), "%s", shown.c_str());
  ImGui::PopTextWrapPos();
  char label[300];
  snprintf(label, sizeof label, "progress: %s", shown.c_str());
  zivo_record_item(label);
  // The cursor is placed as if the status always took two lines. The progress bar then stays put
  // whether the text wraps to one line or two.
  ImGui::SetCursorPos(ImVec2(start.x, start.y + 2 * ImGui::GetFontSize() + 1 + ImGui::GetStyle().ItemSpacing.y));
  ImGui::Dummy(ImVec2(0, 8));
  // A negative job_fraction means no measurable progress; job_spinner is drawn instead.
  ImGui::ProgressBar(m->job_fraction >= 0 ? m->job_fraction : m->job_spinner, ImVec2(-1, 14), "");
  if (m->job_error[0]) {
    ImGui::Dummy(ImVec2(0, 8));
    wrapped(t, kThemeWarn, m->job_error);
  }
  if (!m->job_running) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void zivo_first_run_setup(ZivoModel* m, const ZivoTheme* t) {
  // Nothing is drawn or polled unless a toolchain is present or setup is needed, except while a
  // job runs. A running job keeps this path alive so its modal stays up.
  if (!m->toolchain_present && !m->job_running) return;
  if (!m->setup_needed && !m->job_running) return;
  // Polling comes before the start of queued jobs, so a job that finished this frame can free the
  // worker for the next one before the page is drawn.
  zivo_job_poll(m);
  zivo_job_start_queued(m);
  // While a job runs, only the working modal is shown and the wizard popup is not begun.
  if (!m->setup_needed || m->job_running) {
    if (m->job_running) zivo_working_modal(m, t);
    return;
  }
  const char* id = "First-run setup";
  bool browsing = zivo_browser_is_open() && zivo_browser_embedded();
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // The embedded browser needs the wider popup. Width is also capped to the viewport minus the
  // browser margin on both sides.
  float w = std::min(browsing ? 720.0f : 640.0f, ImGui::GetMainViewport()->Size.x - 2 * kZivoBrowserMargin);
  ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(w, ImGui::GetMainViewport()->Size.y * 0.92f));
  ImGui::SetNextWindowSize(ImVec2(w, 0));
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) return;
  // An open embedded browser replaces the page contents; its result arrives through the request
  // callback set on the page.
  if (browsing) {
    zivo_browser_draw(m, t, false);
  } else if (m->toolchain_hooks && !m->setup_ok) {
    toolchain_page(m, t);
    ImGui::SameLine();
    if (button("Quit", ImVec2(100, 34))) m->action = kZivoActionClose;
  } else {
    files_page(m, t);
  }
  // The popup closes once setup is done, a job has started (the working modal takes over), or any
  // action such as Quit is set.
  if (!m->setup_needed || m->job_running || m->action) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// The model argument is unused; all progress comes from the job. It paints the background over the
// whole viewport first, so the main window does not show through.
void zivo_preparing_modal(ZivoModel*, const ZivoTheme* t, ZivoPrepareJob* job, bool closing) {
  ImGuiViewport* vp = ImGui::GetMainViewport();
  zivo_paint_background(vp->Pos, vp->Size);
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, zivo_theme_colour(t, kThemeBackground));
  ImGui::Begin(zivo_tr("Preparing game##launch_commit"), nullptr,
               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  zivo_record_item("Preparing game##launch_commit");
  ImGui::TextUnformatted(zivo_tr("Preparing your game..."));
  float fraction;
  std::string text;
  {
    // Fraction and text are copied under the job's lock and drawn after it is released, so the
    // worker is not blocked while the frame draws.
    std::lock_guard<std::mutex> hold(job->lock);
    fraction = job->fraction;
    text = job->progress_text;
  }
  // Written as a negated comparison so that NaN also counts as indeterminate, not just negative
  // values.
  bool indeterminate = !(fraction >= 0);
  ImGui::ProgressBar(indeterminate ? -(float)ImGui::GetTime() : fraction, ImVec2(-1, 12), "");
  if (!text.empty()) {
    ImGui::TextWrapped("%s", text.c_str());
    zivo_record_item(("progress: " + text).c_str());
  }
  ImGui::TextWrapped("%s", zivo_tr(closing ? "Closing when preparation finishes."
                                           : "Checking and preparing your selected content. Please wait."));
  // Cancel appears only when the commit reports progress. After a click, the button is replaced by
  // a canceling notice while the worker winds down.
  if (job->commit_progress) {
    if (job->cancel)
      ImGui::TextUnformatted(zivo_tr("Canceling preparation..."));
    else if (button("Cancel", ImVec2(0, 0)))
      job->cancel = 1;
  }
  ImGui::End();
  ImGui::PopStyleColor();
}
