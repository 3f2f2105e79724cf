// The routine table lookup: exact flags first, else the address's first row; misses reported
// eight times; the optional stack check.
#include "native_port_fixture.h"

namespace {

int g_last = 0;
template <int Id>
uint32_t routine() {
  g_last = Id;
  return 0;
}
// Return the way a caller's two or three bytes are pulled, or not at all.
uint32_t pulls_two() { return native_rts(); }
uint32_t pulls_three() { return native_rtl(); }
uint32_t pulls_none() { return 0; }

const NativeRoutineEntry kTable[] = {
    {0x808F15, 1, 1, {0, 0}, routine<1>},
    {0x80B9FA, 1, 0, {0, 0}, routine<2>},
    {0x80B9FA, 1, 1, {0, 0}, routine<3>},
    {0x81A304, 0, 1, {0, 0}, routine<4>},
    {0x81A304, 1, 1, {0, 0}, routine<5>},
    {0x828000, 1, 1, {0, 0}, pulls_two},
    {0x828001, 1, 1, {0, 0}, pulls_three},
    {0x828002, 1, 1, {0, 0}, pulls_none},
};

struct NativeDispatchTest : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routine_table_install(kTable, sizeof kTable / sizeof kTable[0]);
    EngineMode = 1;
    g_last = 0;
  }
};

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

}  // namespace

TEST_F(NativeDispatchTest, ExactFlagsFirstElseTheAddressesFirstRow) {
  struct Case {
    uint32_t target;
    uint8_t m, x;
    int routine;
  } cases[] = {
      {0x80B9FA, 1, 0, 2}, {0x80B9FA, 1, 1, 3}, {0x80B9FA, 0, 0, 2},  // no M0X0 row: the first
      {0x81A304, 1, 1, 5}, {0x81A304, 0, 0, 4}, {0x808F15, 0, 1, 1},
  };
  for (const Case& c : cases) {
    NativeRegs.fm = c.m;
    NativeRegs.fx = c.x;
    g_last = 0;
    EXPECT_EQ(native_dispatch(c.target), 1);
    EXPECT_EQ(g_last, c.routine) << std::hex << c.target << " m" << (int)c.m << "x" << (int)c.x;
  }
  // The program's own jumps reach the table through native_jump and native_call_long.
  g_last = 0;
  NativeRegs.fm = NativeRegs.fx = 1;
  EXPECT_EQ(native_jump(0x81A304), 1);
  EXPECT_EQ(g_last, 5);
}

TEST_F(NativeDispatchTest, MissesPrintEightTimesAndAlwaysGiveZero) {
  boot();
  NativeRegs.S = 0x1FF0;
  g_ram[0x1FF1] = 0x03;
  g_ram[0x1FF2] = 0x8B;
  g_ram[0x1FF3] = 0x80;
  g_ram[0x0076] = 0x09;
  NativeRegs.X = 0x0004;
  NativeRegs.Y = 0x0102;
  testing::internal::CaptureStderr();
  EXPECT_EQ(native_jump(0x008F17), 0);  // the slow bank has no routines
  std::string first = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first,
            "[native] no hand-written routine at $008F17 (S=1FF0, stack 03 8B 80 00, $76=09 DB=80 X=0004)\n"
            "[native]   $0116-$011D: 00 00 00 00 00 00 00 00  Y=0102 fm=1 fx=1\n");
  testing::internal::CaptureStderr();
  for (int i = 2; i <= 9; i++) EXPECT_EQ(native_dispatch(0x80FFFF), 0);
  const std::string rest = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(rest, "no hand-written routine"), 7);
  EXPECT_EQ(count(rest, "$0116-$011D"), 7);
  EXPECT_EQ(native_missing_count, 9u);
}

TEST_F(NativeDispatchTest, StackCheckAcceptsTwoOrThreeBytes) {
  ScopedEnvSwitch check("VORTLE_NATIVE_CHECK", "1");
  testing::internal::CaptureStderr();
  NativeRegs.S = 0x1FF0;
  EXPECT_EQ(native_dispatch(0x828000), 1);
  EXPECT_EQ(native_dispatch(0x828001), 1);
  // A jump target that pulls three bytes after its jumper pushed two also passes.
  EXPECT_EQ(native_dispatch(0x828001), 1);
  EXPECT_EQ(native_dispatch(0x828002), 1);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "[native] $828002 (m1x1) moved S by 0\n");
  EXPECT_EQ(native_stack_check_count, 1u);
}
