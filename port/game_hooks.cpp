#include "port/game_hooks.h"

#include "runtime/frame_driver.h"
#include "runtime/startup.h"

namespace {

void load_ext(StateStream* s, uint32_t) { beam_state_load(s); }
void post_load(uint32_t) { beam_state_apply(); }

}  // namespace

void vortle_init() {}

void vortle_frame() { beam_run_frame(); }

void vortle_render() { beam_render_lines(); }

void vortle_reset() { beam_reset(); }

const GameInfo vortle_game_info = {
    "vortles1",          // title_id
    vortle_init,         // init_fn
    vortle_frame,        // frame_fn
    vortle_render,       // render_fn
    "save_genb",         // save_prefix
    beam_state_save,     // state_save_fn
    load_ext,            // state_load_fn
    post_load,           // state_post_load_fn
    vortle_reset,        // reset_fn
    0,                   // coverage_default
    0,                   // min_state_version
    nullptr, nullptr, nullptr,  // run-ahead parts
    beam_state_name,     // state_identity_fn
    beam_state_verify,   // state_verify_fn
    nullptr,             // state_allowed_fn: saving always proceeds
    nullptr,             // input_filter_fn
    nullptr,             // after_frame_fn
};
