#include "tools/headless/generic_title.h"

#include "runtime/frame_driver.h"
#include "runtime/startup.h"

namespace {

void load_ext(StateStream* s, uint32_t) { beam_state_load(s); }
void post_load(uint32_t) { beam_state_apply(); }

const GameInfo kGeneric = {
    "generic",           // id
    nullptr,             // init
    beam_run_frame,      // run frame
    beam_render_lines,   // render frame
    "generic",           // save prefix
    beam_state_save,     // state_ext_save
    load_ext,            // state_ext_load
    post_load,           // state_ext_post_load
    beam_reset,          // on reset
    0,                   // coverage default
    0,                   // min_state_version
    nullptr, nullptr, nullptr,  // run-ahead parts
    beam_state_name,     // state_identity
    beam_state_verify,   // state_verify
    nullptr,             // state_veto
    nullptr,             // input filter
    nullptr,             // after frame
};

}  // namespace

const GameInfo* generic_title_info() { return &kGeneric; }
