#include "runtime/call_stack.h"

#include <string>
#include <vector>

#include "native_fixture.h"

namespace {
struct Frame {
  uint8_t live;
  uint16_t entry_s;
  uint8_t hrv;
  uint8_t tail;
  uint8_t wrapper = 0;  // an entry wrapper: the frame above is its body
};

void load_frames(const std::vector<Frame>& frames) {
  RecompCallStack.depth = (int)frames.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    RecompCallStack.name[i] = "f";
    RecompCallStack.live[i] = frames[i].live;
    RecompCallStack.entry_s[i] = frames[i].entry_s;
    RecompCallStack.hrv[i] = frames[i].hrv;
    RecompCallStack.tail[i] = frames[i].tail;
    RecompCallStack.wrapper[i] = frames[i].wrapper;
  }
}

struct SearchCase {
  const char* what;
  std::vector<Frame> frames;  // index 0 outermost
  uint16_t s;
  int by_entry;  // expected return_frame_search
  int by_hrv;    // expected return_frame_by_hrv
};

using CallStackTest = NativeFixture;

TEST_F(CallStackTest, ReturnFrameSearchTable) {
  const SearchCase cases[] = {
      {"tail frame between is not counted",
       {{1, 0x01F0, 2, 0}, {1, 0x01E0, 2, 0}, {1, 0x01D0, 2, 1}, {1, 0x01C0, 2, 0}}, 0x01F0, 2, -1},
      {"no live frame at S", {{1, 0x01F0, 2, 0}, {1, 0x01E0, 2, 0}, {1, 0x01D0, 2, 1}, {1, 0x01C0, 2, 0}}, 0x01B0, -1, -1},
      {"one frame", {{1, 0x01F0, 2, 0}}, 0x01F0, -1, -1},
      {"direct caller", {{1, 0x01F0, 3, 0}, {1, 0x01E0, 2, 0}}, 0x01F0, 1, -1},
      {"frame that is not live is passed over", {{1, 0x01F0, 2, 0}, {0, 0x01F0, 2, 0}, {1, 0x01C0, 2, 0}}, 0x01F0, 2,
       -1},
      {"innermost frame never matches itself", {{1, 0x0100, 2, 0}, {1, 0x01C0, 2, 0}}, 0x01C0, -1, -1},
      {"nearest match wins", {{1, 0x01E0, 2, 0}, {1, 0x01E0, 2, 0}, {1, 0x01C0, 2, 0}, {1, 0x01B0, 2, 0}}, 0x01E0, 2,
       -1},
      {"by entry S + hrv", {{1, 0x01F0, 3, 0}, {1, 0x01E0, 2, 0}, {1, 0x01C0, 2, 0}}, 0x01F3, -1, 2},
      {"hrv sum wraps at 16 bits", {{1, 0xFFFF, 2, 0}, {1, 0x01E0, 2, 0}}, 0x0001, -1, 1},
      // A frame entered by a tail jump directly above the match: the match's own body jumped,
      // so its count comes back through the match unchanged. Frame 2 returns 1, frame 1 pops
      // and returns 0, frame 0 passes the 0 on: one boundary, not two.
      {"tail frame directly above the match", {{1, 0x01F0, 2, 0}, {1, 0x01E0, 2, 1}, {1, 0x01C0, 2, 0}}, 0x01F0, 1,
       -1},
      // Only the tail frame above: the innermost frame returns 0 and the match continues as
      // after its own jump returned.
      {"tail frame is the innermost", {{1, 0x01F0, 2, 0}, {1, 0x01E0, 2, 1}}, 0x01F0, 0, -1},
      // An entry wrapper returns its body's count unchanged: the body's frame is no boundary.
      {"body of an entry wrapper", {{1, 0x01F0, 2, 0}, {1, 0x01E0, 2, 0, 1}, {1, 0x01E0, 2, 0}}, 0x01F0, 1, -1},
  };
  for (const auto& c : cases) {
    load_frames(c.frames);
    EXPECT_EQ(return_frame_search(c.s), c.by_entry) << c.what;
    EXPECT_EQ(return_frame_by_hrv(c.s), c.by_hrv) << c.what;
  }
}

TEST_F(CallStackTest, PushRecordsSAndReturnSizeOfTheCall) {
  const struct {
    uint8_t hrv_in, hrv_kept;
  } cases[] = {{2, 2}, {3, 3}, {1, 0}, {0, 0}, {7, 0}};
  for (const auto& c : cases) {
    call_stack_clear();
    g_cpu.S = 0x01E7;
    g_cpu.host_return_valid = c.hrv_in;
    call_stack_push("body");
    EXPECT_EQ(RecompCallStack.entry_s[0], 0x01E7);
    EXPECT_EQ(RecompCallStack.hrv[0], c.hrv_kept) << int(c.hrv_in);
    EXPECT_EQ(RecompCallStack.live[0], 1);
    EXPECT_STREQ(last_recomp_func, "body");
  }
  call_stack_push_interp("interp@$008000");
  EXPECT_EQ(RecompCallStack.live[1], 0);
  call_stack_pop();
  EXPECT_STREQ(last_recomp_func, "body");
  call_stack_pop();
  EXPECT_STREQ(last_recomp_func, "(none)");
  call_stack_pop();  // already empty
  EXPECT_EQ(RecompCallStack.depth, 0);
  EXPECT_STREQ(last_recomp_func, "(none)");
}

TEST_F(CallStackTest, TailFramePassAndAdopt) {
  call_stack_push("caller");
  tail_frame_pass(0x01D0, 3);
  call_stack_push("jumped_into");
  uint16_t s = 0;
  uint8_t hrv = 0;
  EXPECT_EQ(tail_frame_adopt(&s, &hrv), 1);
  EXPECT_EQ(s, 0x01D0);
  EXPECT_EQ(hrv, 3);
  EXPECT_EQ(RecompCallStack.tail[1], 1);
  EXPECT_EQ(RecompCallStack.live[1], 1);
  // Nothing pending any more.
  EXPECT_EQ(tail_frame_adopt(&s, &hrv), 0);

  // An entry wrapper right after a pass drops the pending frame and leaves its own frame not live;
  // it was entered by that tail jump all the same, so a return search counts nothing across it.
  tail_frame_pass(0x01C0, 2);
  call_stack_push("wrapper");
  EXPECT_EQ(tail_frame_adopt(nullptr, nullptr), 1);
  EXPECT_EQ(RecompCallStack.pending_tail, 0);
  EXPECT_EQ(RecompCallStack.live[2], 0);
  EXPECT_EQ(RecompCallStack.tail[2], 1);
}

// A push past the cap records nothing; its pop must not remove a live frame of the callers.
TEST_F(CallStackTest, PopsOfPushesPastTheCapLeaveRecordedFramesAlone) {
  static char names[kCallStackCap][8];
  for (int i = 0; i < kCallStackCap; ++i) {
    snprintf(names[i], sizeof names[i], "f%d", i);
    g_cpu.S = (uint16_t)(0x1FF0 - 4 * i);
    call_stack_push(names[i]);
  }
  ASSERT_EQ(RecompCallStack.depth, kCallStackCap);
  call_stack_push("over1");
  call_stack_push("over2");
  EXPECT_EQ(RecompCallStack.depth, kCallStackCap);
  EXPECT_STREQ(last_recomp_func, "over2");
  EXPECT_EQ(RecompCallStack.overflow, 2u);
  // The overflowing functions do not touch the recorded top frame's marks.
  tail_frame_pass(0x0100, 2);
  EXPECT_EQ(tail_frame_adopt(nullptr, nullptr), 1);
  EXPECT_EQ(RecompCallStack.live[kCallStackCap - 1], 1);

  call_stack_pop();
  call_stack_pop();
  EXPECT_EQ(RecompCallStack.depth, kCallStackCap);
  EXPECT_STREQ(last_recomp_func, "f63");
  // The unwind decision still sees every caller: a return to f60's entry S skips f61..f63.
  EXPECT_EQ(return_frame_search((uint16_t)(0x1FF0 - 4 * 60)), 3);
  call_stack_pop();
  EXPECT_EQ(RecompCallStack.depth, kCallStackCap - 1);
  EXPECT_STREQ(last_recomp_func, "f62");
  call_stack_clear();
  EXPECT_EQ(RecompCallStack.overflow, 0u);
}

TEST_F(CallStackTest, AbandonBalancedRestoresTheStackAndCountsSites) {
  testing::internal::CaptureStderr();
  g_frame_counter = 7;
  g_cpu.S = 0x0100;
  EXPECT_EQ(abandon_balanced(&g_cpu, 0x808000, 0x01E0, 3), 0u);
  EXPECT_EQ(g_cpu.S, 0x01E3);
  abandon_balanced(&g_cpu, 0x808000, 0x01E0, 3);
  EXPECT_EQ(g_abandons.distinct, 1);
  EXPECT_EQ(g_abandons.sites[0].hits, 2u);
  // The boolean form of the return size restores the entry S only, and says so once.
  abandon_balanced(&g_cpu, 0x808010, 0x01D0, 1);
  abandon_balanced(&g_cpu, 0x808010, 0x01D0, 1);
  EXPECT_EQ(g_cpu.S, 0x01D0);
  for (uint32_t i = 0; i < 254; ++i) abandon_balanced(&g_cpu, 0x900000 + i, 0x01E0, 2);
  ASSERT_EQ(g_abandons.distinct, 256);
  g_cpu.S = 0;
  abandon_balanced(&g_cpu, 0xA00000, 0x01C0, 2);  // the 257th distinct site
  EXPECT_EQ(g_abandons.distinct, 256);
  EXPECT_EQ(g_abandons.overflowed_hits, 1u);
  EXPECT_EQ(g_cpu.S, 0x01C2);
  EXPECT_EQ(g_abandons.total_hits, 259u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines_with(err, "[abandon_balanced] LEGACY hrv==1 seen at $808010"), 1);
  EXPECT_EQ(count_lines_with(err, "[unresolved-abandon] first hit site=$808000 frame=7 entry_s=$01E0 hrv=3"), 1);
  EXPECT_EQ(count_lines_with(err, "[unresolved-abandon] first hit"), 256);

  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  unresolved_abandons_json(f);
  fclose(f);
  std::string json(buf, len);
  free(buf);
  EXPECT_EQ(json.rfind("  \"unresolved_abandons\": {\n    \"total_hits\": 259,\n    \"distinct_sites\": 256,\n"
                       "    \"overflowed_hits\": 1,\n    \"sites\": [\n      {\"site\": \"0x808000\", \"hits\": 2, "
                       "\"first_frame\": 7, \"last_frame\": 7, \"last_hrv\": 3},",
                       0),
            0u);
  EXPECT_EQ(json.substr(json.size() - 12), "\n    ]\n  },\n");
}

TEST_F(CallStackTest, AncestorTrapPrintsTheStackOfWatchedNames) {
  ScopedEnv trap("QUARTZLINE_TRAP_ANCESTOR", "zz,target_fn");
  call_stack_reset_for_tests();
  g_frame_counter = 12;
  load_frames({{1, 0x01F0, 2, 0}, {1, 0x01E0, 2, 1}, {1, 0x01D0, 2, 0}});
  RecompCallStack.name[0] = "outer";
  RecompCallStack.name[1] = "my_target_fn_M1X1";
  RecompCallStack.name[2] = "inner";
  testing::internal::CaptureStderr();
  // One: the tail-entered middle frame hands its result through the outer one unchanged, so only
  // its call of the innermost frame counts.
  EXPECT_EQ(return_frame_search(0x01F0), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[trap-anc] f12 ret_s=$01F0 top=3 -> skip=1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("    [ 2] entry_s=$01D0 hrv=2 inner   <- innermost\n"), std::string::npos) << err;
  EXPECT_NE(err.find("    [ 1] entry_s=$01E0 hrv=2 my_target_fn_M1X1 (tail)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("    [ 0] entry_s=$01F0 hrv=2 outer   <== MATCH\n"), std::string::npos) << err;
}
}  // namespace
