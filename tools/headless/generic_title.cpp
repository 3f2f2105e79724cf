#include "tools/headless/generic_title.h"

#include "runtime/frame_driver.h"
#include "runtime/startup.h"

namespace {

void load_ext(StateStream* s, uint32_t) { beam_state_load(s); }
void post_load(uint32_t) { beam_state_apply(); }

const GameInfo kGeneric = {
    "generic",           // title_id
    nullptr,             // init_fn
    beam_run_frame,      // frame_fn
    beam_render_lines,   // render_fn
    "generic",           // save prefix
    beam_state_save,     // state_save_fn
    load_ext,            // state_load_fn
    post_load,           // state_post_load_fn
    beam_reset,          // reset_fn
    0,                   // coverage default
    0,                   // min_state_version
    nullptr, nullptr, nullptr,  // run-ahead parts
    beam_state_name,     // state_identity_fn
    beam_state_verify,   // state_verify_fn
    nullptr,             // state_allowed_fn
    nullptr,             // input_filter_fn
    nullptr,             // after_frame_fn
};

}  // namespace

const GameInfo* generic_title_info() { return &kGeneric; }
