// Mode $12's set-up step $00:9DDA with an upload at $82:8593 that yields at its entry inside a
// scheduler slice, as the upload's own body does: the yield's count passes out through the step,
// none of its work from $9DE3 on runs in the body, and the interpreter resumes at $82:8593 and
// finishes as the straight run does. The upload's M1X1 slot holds a test double filled into this
// table only; with `yield` off it does what an empty slot does.
#include <algorithm>

#include "gen_entries.h"
#include "runtime/interp_fallback.h"
#include "service_rig.h"
#include "src/gen/kit/kit.h"

namespace {
bool g_upload_yields = false;
}  // namespace

uint32_t bank_82_8593_M1X1(CpuState* cpu) {
  if (!g_upload_yields || !in_scheduler_slice()) return interp_call(cpu, 0x828593, 0x009DDF, 3, nullptr);
  call_stack_push("bank_82_8593_M1X1 (test double)");
  return kit_yield(cpu, 0x8593);
}

namespace {
struct UploadYield : RoadFixture {
  void SetUp() override {
    RoadFixture::SetUp();
    rig_responder_install(this);
  }
  void TearDown() override {
    rig_responder_remove();
    RoadFixture::TearDown();
  }
};

TEST_F(UploadYield, TheStepPassesTheYieldOnAndTheInterpreterFinishes) {
  for (bool yield : {false, true}) {
    g_upload_yields = yield;
    const std::string what = yield ? "the upload yields" : "the upload runs";
    Call c{what, 0x009DDA, false, 1, 1, 0x1234, 0x56, 0x78, 0, 0x00, [] {
             rig_responder_restart();
             g_ram[0x190E] = 0x81;
             g_ram[0x75] = 0;
           }};
    const RoadEnd e = both(this, c, sub_809DDA_M1X1);
    EXPECT_TRUE(e.done) << what;
    EXPECT_EQ(e.ram[0x75], 1) << what;
    // With the yield the interpreter resumed at the upload, PB $82: the rest of the step was the
    // interpreter's, reached by the upload's own RTL.
    const bool resumed = std::find(resumes.begin(), resumes.end(), 0x828593u) != resumes.end();
    EXPECT_EQ(resumed, yield) << what;
  }
  g_upload_yields = false;
}
}  // namespace
