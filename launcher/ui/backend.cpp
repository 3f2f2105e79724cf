#include "launcher/ui/backend.h"

#include "launcher/services/cards.h"
#include "launcher/ui/card_manager.h"

#include "launcher/services/binds.h"
#include "launcher/services/binds_psx.h"
#include "launcher/services/pad_slots.h"
#include "launcher/ui/controller_page.h"
#include "launcher/core/capture.h"
#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/debug_script.h"
#include "launcher/ui/disc_media.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/file_browser.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/core/mod_ops.h"
#include "launcher/ui/first_run_setup.h"
#include "launcher/ui/mod_options.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/platform_window.h"
#include "launcher/ui/widgets.h"

#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int zivo_utf8_encode(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = (char)c;
    return 1;
  }
  if (c < 0x800) {
    out[0] = (char)(0xC0 | (c >> 6));
    out[1] = (char)(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = (char)(0xE0 | (c >> 12));
    out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[2] = (char)(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = (char)(0xF0 | (c >> 18));
  out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
  out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
  out[3] = (char)(0x80 | (c & 0x3F));
  return 4;
}

namespace {

// The pad's right face button or Start pressed in this frame's events: the footer takes it as a
// move of keyboard focus to its buttons, as it takes Backspace.
bool g_pad_footer_press;

}  // namespace

bool zivo_pad_footer_pressed() { return g_pad_footer_press; }

namespace {

ZivoTexture g_pad_picture;
ZivoTexture g_tpak_picture;
ZivoTexture g_cart_icons[5];

// A picture NAME (relative to the program folder unless absolute) through the pixel cap and the
// GL size check. KEY: a picture that is not a 32-bit TGA has its top-left colour keyed out; a
// 32-bit TGA, or any picture without KEY, is drawn as it is. A refused picture leaves its place
// empty, with one line in the log. Returns false only when the file is missing (the caller says so
// in the log).
bool load_asset_picture(const std::string& name, bool key, ZivoTexture* out) {
  std::string path = zivo_asset_path(name.c_str());
  unsigned char header[18];
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  bool alpha = fread(header, 1, sizeof header, f) == sizeof header && header[16] == 32;
  fclose(f);
  std::string why;
  bool ok = key && !alpha ? zivo_texture_load_keyed(path.c_str(), 24, out, &why)
                          : zivo_texture_load(path.c_str(), out, &why);
  if (!ok)
    fprintf(stderr, "[zivo] picture %s refused: %s\n", name.c_str(), why.empty() ? "it could not be read" : why.c_str());
  return true;
}

// A picture of assets/img, with the colour key.
bool load_picture(const char* file, ZivoTexture* out) {
  return load_asset_picture(std::string("assets/img/") + file, true, out);
}

void load_pad_picture(const ZivoModel* m) {
  const char* file = m->profile && m->profile->pad_image && *m->profile->pad_image ? m->profile->pad_image : "pad.tga";
  // No picture supplied: the card keeps its empty box.
  if (!load_picture(file, &g_pad_picture))
    fprintf(stderr, "[zivo] no pad picture at assets/img/%s; the controller cards keep an empty box\n", file);
}

ZivoTexture g_brand_picture, g_wordmark_picture;

// The header's pictures: the title's own brand, else the console's; and the console's wordmark.
void load_header_pictures(const ZivoModel* m) {
  std::string missing;
  if (!load_picture("brand_game.tga", &g_brand_picture) || !g_brand_picture.id) {
    const char* brand = m->profile && m->profile->brand_image ? m->profile->brand_image : "brand_mark.tga";
    if (*brand && !load_picture(brand, &g_brand_picture)) missing = std::string("brand_game.tga or ") + brand;
  }
  if (m->profile && m->profile->wordmark_image && *m->profile->wordmark_image &&
      !load_picture(m->profile->wordmark_image, &g_wordmark_picture))
    missing += std::string(missing.empty() ? "" : ", ") + m->profile->wordmark_image;
  if (!missing.empty()) fprintf(stderr, "[zivo] no %s in assets/img; the header shows its text only\n", missing.c_str());
}

// The Transfer Pak's picture and the cartridge icons, for a title with input players.
void load_tpak_pictures(const ZivoModel* m) {
  if (!m->gate_tpak || zivo_input_player_count(m) < 1) return;
  static const char* const kCarts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                        "cart_green.tga"};
  std::string missing;
  for (int i = 0; i < 5; ++i)
    if (!load_picture(kCarts[i], &g_cart_icons[i])) missing += std::string(missing.empty() ? "" : ", ") + kCarts[i];
  if (!load_picture("tpak_empty.tga", &g_tpak_picture)) missing += std::string(missing.empty() ? "" : ", ") + "tpak_empty.tga";
  if (!missing.empty())
    fprintf(stderr, "[zivo] no %s in assets/img; the Transfer Pak panel keeps empty boxes\n", missing.c_str());
}

ZivoTexture g_cover_picture, g_verdict_pictures[4], g_memcard_picture;

// The game card's box art: the title's cover picture, or assets/img/boxart.tga.
void load_cover_picture(const ZivoModel* m) {
  std::string name = m->cover_image && *m->cover_image ? m->cover_image : "assets/img/boxart.tga";
  if (!load_asset_picture(name, false, &g_cover_picture))
    fprintf(stderr, "[zivo] no cover picture at %s; the game card draws the cartridge in its place\n", name.c_str());
}

// The disc verdict's four icons and the memory card slots' picture. Only a profile that shows them
// mentions the missing ones in the log.
void load_verdict_and_card_pictures(const ZivoModel* m) {
  static const char* const kVerdicts[4] = {"verdict_ok.tga", "verdict_warn.tga", "verdict_bad.tga",
                                           "verdict_none.tga"};
  std::string missing;
  bool disc = m->profile && m->profile->disc_based;
  for (int i = 0; i < 4; ++i)
    if (!load_asset_picture(std::string("assets/img/") + kVerdicts[i], false, &g_verdict_pictures[i]) && disc)
      missing += std::string(missing.empty() ? "" : ", ") + kVerdicts[i];
  if (!missing.empty())
    fprintf(stderr, "[zivo] no %s in assets/img; the disc verdict draws its own marks\n", missing.c_str());
  if (!load_asset_picture("assets/img/memcard.tga", false, &g_memcard_picture) && m->profile && m->profile->save_kind == 2)
    fprintf(stderr, "[zivo] no memcard.tga in assets/img; the memory card slots keep an empty space\n");
  zivo_card_set_picture(g_memcard_picture.id ? &g_memcard_picture : nullptr);
}

}  // namespace

const ZivoTexture* zivo_cover_picture() { return g_cover_picture.id ? &g_cover_picture : nullptr; }
const ZivoTexture* zivo_verdict_picture(int kind) {
  if (kind < 0 || kind > 3) return nullptr;
  return g_verdict_pictures[kind].id ? &g_verdict_pictures[kind] : nullptr;
}
const ZivoTexture* zivo_brand_picture() { return g_brand_picture.id ? &g_brand_picture : nullptr; }
const ZivoTexture* zivo_wordmark_picture() { return g_wordmark_picture.id ? &g_wordmark_picture : nullptr; }
const ZivoTexture* zivo_tpak_picture() { return g_tpak_picture.id ? &g_tpak_picture : nullptr; }
const ZivoTexture* zivo_cartridge_icon(int colour) {
  if (colour < 0 || colour > 4) return nullptr;
  return g_cart_icons[colour].id ? &g_cart_icons[colour] : nullptr;
}

const ZivoTexture* zivo_pad_picture() { return g_pad_picture.id ? &g_pad_picture : nullptr; }

namespace {

// The launcher's fonts and colour glyphs at the UI scale, drawn back at logical size (sharp on a
// dense display), and the renderer's copy of the atlas made again.
void build_fonts(const ZivoTheme& t, float scale) {
  // A font supplied in the assets folder, else the system's DejaVu Sans (it holds the ellipsis,
  // dashes, arrows, tick and lightning sign the texts use); without either the built-in font draws
  // them as ASCII.
  auto exists = [](const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
  };
  std::string main_font = zivo_asset_path("assets/fonts/LatoLatin-Regular.ttf");
  if (!exists(main_font)) main_font = zivo_system_font_path();
  std::string japanese = zivo_asset_path("assets/fonts/NotoSansJP-Subset.ttf");
  // Without the bundled subset, the system's CJK fallback font draws Japanese file names.
  if (!exists(japanese)) japanese = zivo_system_cjk_font_path();
  std::string symbols = zivo_asset_path("assets/fonts/NotoSansSymbols2-Regular.ttf");
  if (!exists(symbols)) symbols = zivo_system_font_path();
  std::string emoji = zivo_asset_path("assets/fonts/OpenMoji-black-glyf.ttf");
  zivo_fonts_build(&t, scale, main_font.c_str(), japanese.c_str(), symbols.c_str(), emoji.c_str());
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
}

}  // namespace

int32_t zivo_backend_run(ZivoPlatform* p, ZivoModel* m, ZivoTheme theme) {
  zivo_boot_checkpoint("zivo:backend_run:begin");
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  zivo_browser_reset();
  zivo_file_requests_reset();
  zivo_mod_binding_capture_clear();
  zivo_card_install_platform_dialog(m);
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.IniFilename = nullptr;
  const char* nav = getenv("ORP_NAV_ALWAYS");
  bool nav_always = nav && nav[0] == '1';
  bool pad_seen = false;
  zivo_set_active_theme(&theme);
  ImGui_ImplSDL2_InitForOpenGL(p->window, p->gl_context);
  ImGui_ImplOpenGL3_Init("#version 330");
  zivo_boot_checkpoint("zivo:imgui_gl_ready");
  // No pictures ship: a texture is present only when the assets folder supplies its picture, and
  // the pages draw their placeholders for the rest.
  if (!zivo_flag_sheet_load(zivo_asset_path("assets/img/flags.png").c_str()))
    fprintf(stderr, "[zivo] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
  load_pad_picture(m);
  load_tpak_pictures(m);
  load_header_pictures(m);
  load_cover_picture(m);
  load_verdict_and_card_pictures(m);
  zivo_boot_checkpoint("zivo:textures_loaded");
  zivo_script_load();
  const char* smoke_text = getenv("ORP_SMOKE_FRAMES");
  long smoke = smoke_text ? strtol(smoke_text, nullptr, 10) : 0;

  // The launch-preparation job of this loop, reachable while it runs.
  auto prepare = std::make_unique<ZivoPrepareJob>();
  zivo_prepare_job_publish(prepare.get());
  float font_scale = 0;
  long frame = 0;
  bool first_swap = false;
  bool have_mouse = false;
  ImVec2 mouse;
  for (;;) {
    zivo_prepare_job_frame_begin(m, prepare.get(), p->quit_requested);
    if (prepare->running && p->quit_requested && prepare->commit_progress) prepare->cancel = 1;
    if ((m->action || p->quit_requested) && !m->job_running && !prepare->running) break;
    ++frame;
    if (smoke > 0 && frame > smoke) {
      p->quit_requested = 1;
      if (!m->job_running) break;
    }
    bool mouse_event = false;
    // ImGui 1.86's SDL backend keeps only whether a key is down when the frame starts: a press
    // and its release taken in one frame (a quick tap, a scripted key) would never be seen. The
    // release then waits for the next frame.
    bool pressed_now[SDL_NUM_SCANCODES] = {};
    SDL_Event held[16];
    int held_count = 0;
    SDL_Event e;
    g_pad_footer_press = false;
    while (SDL_PollEvent(&e)) {
      if (zivo_mod_binding_capture_event(&e)) continue;  // a mod option's binding takes it first
      if (e.type == SDL_KEYDOWN && e.key.keysym.scancode < SDL_NUM_SCANCODES) pressed_now[e.key.keysym.scancode] = true;
      if (e.type == SDL_KEYUP && e.key.keysym.scancode < SDL_NUM_SCANCODES && pressed_now[e.key.keysym.scancode] &&
          held_count < 16) {
        held[held_count++] = e;
        continue;
      }
      if (p->event_scale != 1.0f) {
        float s = p->event_scale;
        if (e.type == SDL_MOUSEMOTION) {
          e.motion.x = (int)(e.motion.x / s);
          e.motion.y = (int)(e.motion.y / s);
          e.motion.xrel = (int)(e.motion.xrel / s);
          e.motion.yrel = (int)(e.motion.yrel / s);
        } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
          e.button.x = (int)(e.button.x / s);
          e.button.y = (int)(e.button.y / s);
        }
      }
      if (e.type == SDL_QUIT ||
          (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
           e.window.windowID == SDL_GetWindowID(p->window)))
        p->quit_requested = 1;
      // A listening binding capture takes the event before the UI sees it (and it does not count
      // as the pad press that turns gamepad navigation on).
      if (zivo_capture_event(m, &e)) continue;
      if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_JOYBUTTONDOWN) pad_seen = true;
      if (e.type == SDL_CONTROLLERBUTTONDOWN &&
          (e.cbutton.button == SDL_CONTROLLER_BUTTON_B || e.cbutton.button == SDL_CONTROLLER_BUTTON_START))
        g_pad_footer_press = true;
      if (e.type == SDL_MOUSEMOTION) {
        mouse = ImVec2((float)e.motion.x, (float)e.motion.y);
        have_mouse = mouse_event = true;
      } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        mouse = ImVec2((float)e.button.x, (float)e.button.y);
        have_mouse = mouse_event = true;
      }
      ImGui_ImplSDL2_ProcessEvent(&e);
    }
    for (int i = 0; i < held_count; ++i) SDL_PushEvent(&held[i]);
    // A quit while a card draft has unsaved changes waits: the manager asks about them first and
    // the quit follows once they are resolved.
    if (p->quit_requested && !prepare->running && zivo_card_any_dirty()) {
      p->quit_requested = 0;
      zivo_card_manager_request_close(true);
    }
    zivo_pad_list_refresh(m->gate_gyro);
    {
      int pad_count = 0;
      const ZivoPadInfo* pads = zivo_pad_list(&pad_count);
      zivo_binds_snes_pads_sync(m, pads, pad_count);
      zivo_binds_psx_pads_sync(m, pads, pad_count);
    }
    zivo_capture_upkeep(m);
    int auto_next = -1;
    zivo_auto_map_state(&auto_next, nullptr);
    zivo_platform_refresh(p);
    if (font_scale != p->ui_scale || zivo_fonts_rebuild_requested()) {
      bool first = font_scale == 0;
      font_scale = p->ui_scale;
      build_fonts(theme, font_scale);
      if (first) zivo_boot_checkpoint("zivo:fonts_built");
    }
    ImGui_ImplOpenGL3_NewFrame();
    if (pad_seen && !m->job_running && !zivo_capture_listening(m) && auto_next < 0)
      io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    else
      io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL2_NewFrame();
    if (p->event_scale != 1.0f && p->logical_width > 0) {
      if (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MINIMIZED) {
        io.DisplaySize = ImVec2(0, 0);
      } else {
        io.DisplaySize = ImVec2((float)p->logical_width, (float)p->logical_height);
        io.DisplayFramebufferScale = ImVec2(p->ui_scale, p->ui_scale);
        // The backend reads the pointer in window pixels; the UI works in logical units.
        if (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MOUSE_FOCUS) {
          int gx = 0, gy = 0, wx = 0, wy = 0;
          SDL_GetGlobalMouseState(&gx, &gy);
          SDL_GetWindowPosition(p->window, &wx, &wy);
          io.MousePos = ImVec2((float)(gx - wx) / p->event_scale, (float)(gy - wy) / p->event_scale);
        }
      }
    }
    // The backend reads the pointer only while the window holds the mouse focus; the events'
    // own position stands when it does not (a window that never received focus, a pushed click).
    if (mouse_event || (have_mouse && !(SDL_GetWindowFlags(p->window) & SDL_WINDOW_MOUSE_FOCUS))) io.MousePos = mouse;
    if (zivo_script_mouse_held()) io.MouseDown[0] = true;
    ImGui::NewFrame();
    if (nav_always) zivo_nav_cursor_always_visible();
    // The first-run setup (or the working modal while a job runs) over the main window; the
    // memory-card manager joins later.
    if (prepare->running)
      zivo_preparing_modal(m, &theme, prepare.get(), p->quit_requested);
    else
      zivo_main_window(m, &theme, p->logical_width);
    zivo_first_run_setup(m, &theme);
    if (!prepare->running) zivo_card_manager_draw(m);
    bool idle = !ImGui::IsAnyItemActive() && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    zivo_prepare_job_frame_end(m, prepare.get(), idle && !p->quit_requested);
    ImGui::Render();
    glViewport(0, 0, p->pixel_width, p->pixel_height);
    const float* bg = theme.colours[kThemeBackground];
    glClearColor(bg[0], bg[1], bg[2], bg[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (m->job_running) {
      if (zivo_script_step_plain(p)) p->quit_requested = 1;
    } else {
      zivo_script_step_model(p, m);
    }
    zivo_platform_swap(p);
    if (!prepare->running) {
      zivo_card_dialog_pump();
      if (zivo_card_state().quit_after_close) {
        zivo_card_state().quit_after_close = 0;
        p->quit_requested = 1;
      }
    }
    if (!first_swap) {
      first_swap = true;
      zivo_boot_checkpoint("zivo:first_swap");
    }
  }

  if (prepare->worker.joinable()) prepare->worker.join();
  zivo_prepare_job_publish(nullptr);
  // Closed while hosted in a game: the selection is committed and the game resumes.
  if (p->quit_requested && m->action == 0 && m->hosted_in_game) zivo_mod_commit_selection(m);
  zivo_boot_checkpoint("zivo:action_requested");
  zivo_card_service_close();
  zivo_card_set_platform_dialog(nullptr);
  if (m->action == kZivoActionLaunch || m->action == kZivoActionRebuild) {
    // The psx pad store learns every gamepad player's device while the pads are still listed.
    int pad_count = 0;
    const ZivoPadInfo* pads = zivo_pad_list(&pad_count);
    zivo_binds_psx_pads_save(m, pads, pad_count);
  }
  zivo_pads_close();
  zivo_boot_checkpoint("zivo:input_closed");
  // The covers' textures belong to this window's context.
  zivo_cover_gallery_release();
  zivo_texture_free(&g_pad_picture);
  zivo_texture_free(&g_tpak_picture);
  zivo_texture_free(&g_brand_picture);
  zivo_texture_free(&g_wordmark_picture);
  for (ZivoTexture& icon : g_cart_icons) zivo_texture_free(&icon);
  zivo_texture_free(&g_cover_picture);
  for (ZivoTexture& icon : g_verdict_pictures) zivo_texture_free(&icon);
  zivo_card_set_picture(nullptr);
  zivo_texture_free(&g_memcard_picture);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  zivo_set_active_theme(nullptr);
  zivo_boot_checkpoint("zivo:backend_closed");
  if (p->quit_requested && m->action == 0 && m->hosted_in_game) m->action = kZivoActionLaunch;
  if (p->quit_requested && m->action == 0) m->action = kZivoActionClose;
  if (m->job_running) m->action = 0;
  return m->action;
}
