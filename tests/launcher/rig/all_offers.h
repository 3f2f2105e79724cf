// A title that offers every display, audio and assist choice the launcher knows, with lists of its
// own, and settings that open every dependent row (second renderer, frame interpolation, scanlines,
// rewind). The rig's "all-offers" scenarios and the page tests start from it.
#pragma once
#include "host/startup/launcher_records.h"

#include <cstring>

namespace all_offers {

inline const char* const kRenderers[] = {"Vulkan", "OpenGL"};
inline const char* const kRendererIds[] = {"vk", "gl"};
inline const char* const kResolutionNames[] = {"Native", "2x", "Match display"};
inline const int32_t kResolutionValues[] = {224, 448, -1};
inline const char* const kTextureNames[] = {"Point", "Smooth", "Smoothest"};
inline const int32_t kTextureValues[] = {0, 3, 7};
inline const char* const kLayouts[] = {"Stacked", "Side by side"};
inline const char* const kAspects[] = {"Square", "Tall", "Wide"};
inline const char* const kDevices[] = {"Speakers", "Headphones"};
inline const char* const kLanguages[] = {"English", "Deutsch"};
inline const char* const kAssistNames[] = {"Refill", "Slow motion"};
inline const int32_t kAssistKeys[8] = {58, 59};  // F1, F2
inline const int32_t kAssistPads[8] = {5, 1003};

// Every display, audio and assist offer on, over DESCRIPTOR as the host filled it.
inline void offer_everything(ZivoDescriptor* d, ZivoHostSettings* s) {
  d->offers_window_size = d->offers_renderer_choice = d->offers_supersampling = d->offers_antialiasing = 1;
  d->offers_texture_filter = d->offers_screen_model = d->offers_refresh = d->offers_hq_spu = 1;
  d->offers_skip_fmv = d->offers_integer_scaling = d->offers_hd_textures = d->offers_filter_pair = 1;
  d->offers_affine_smoothing = d->offers_rewind_settings = d->offers_vsync = d->offers_vrr = 1;
  d->offers_assist_tools = d->offers_assist_table = d->offers_shader = d->offers_fmv_filter = 1;
  d->offers_virtual_stylus = d->offers_frame_blend = d->offers_runahead = d->offers_scanlines = 1;
  d->offers_render_thread = d->aspect_experimental = d->offers_msu1 = 1;
  d->renderer_labels = kRenderers;
  d->renderer_label_count = 2;
  d->renderer_ids = kRendererIds;
  d->renderer_id_count = 2;
  d->renderer_note = "Vulkan needs a recent driver.";
  d->resolution_names = kResolutionNames;
  d->resolution_values = kResolutionValues;
  d->resolution_count = 3;
  d->texture_filter_names = kTextureNames;
  d->texture_filter_values = kTextureValues;
  d->texture_filter_count = 3;
  d->screen_layout_names = kLayouts;
  d->screen_layout_count = 2;
  d->display_options = kAspects;
  d->display_option_count = 3;
  d->display_option_label = "Picture shape";
  d->display_option_help = "How the picture fills the window.";
  d->allowed_aspect_mask = 6;
  d->audio_device_names = kDevices;
  d->audio_device_count = 2;
  d->language_names = kLanguages;
  d->language_count = 2;
  d->msu1_help = "Music tracks from a folder.";
  d->assist_names = kAssistNames;
  d->assist_count = 2;
  d->assist_default_keys = kAssistKeys;
  d->assist_default_pads = kAssistPads;
  d->fast_forward_min = 10;
  d->fast_forward_max = 50;
  d->fast_forward_scale = 10;
  strcpy(s->renderer_id, "gl");  // the second renderer: render-thread rows and frame interpolation
  s->renderer_index = 1;
  s->frame_interpolation = 1;
  s->scanlines = 1;
  s->scanline_strength = 40;
  s->rewind_enabled = 1;
  s->render_thread = 1;
}

// Only the offers the compact layout draws (none that asks for the full one).
inline void offer_compact(ZivoDescriptor* d) {
  d->offers_renderer_choice = 0;
  d->offers_integer_scaling = d->offers_filter_pair = d->offers_affine_smoothing = 1;
  d->offers_frame_blend = d->offers_runahead = d->offers_vsync = d->offers_shader = d->offers_hd_textures = 1;
  d->screen_layout_names = kLayouts;
  d->screen_layout_count = 2;
  d->allowed_aspect_mask = 2;
}

}  // namespace all_offers
