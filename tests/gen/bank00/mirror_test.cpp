// The bank $80 twins at the widths bank $80 has no body for: dispatch retries in the mirror bank
// and runs bank $00's body with PB $80, which then shows in the return bytes it pushes and in the
// places it yields; a width neither bank has runs in the interpreter.
#include "gen_entries.h"
#include "service_rig.h"

namespace {
using Mirror = RoadFixture;

// The registers and memory each handler's plain path needs (see their own tests).
void plain() {
  w16(0x0CE0, 0);
  w16(0x0D, 0);
  for (uint32_t a = 0x1840; a < 0x1860; ++a) g_ram[a] = 0;
  w16(0x01DE, 0);
  w16(0x0950, 2);
  w16(0x01E0, 0);
  g_ram[0xA8] = 0;
  g_ram[0x88] = 0;
  g_ram[0x63] = 1;
  w16(0xA6, 0x0123);
  w16(0xC1, 0);
  g_ram[kLog + 6] = 1;  // $F330: the demonstration over
}

TEST_F(Mirror, TwinsReachBankZerosBodiesWithTheirBank) {
  const struct {
    const char* what;
    uint32_t key;
    uint8_t m, x;
    RecompFunc body;  // null: the interpreter
  } kRows[] = {
      {"$80:9E9F M1X0", 0x809E9F, 1, 0, Mode12_AfterEnd_M1X0},
      {"$80:F2D2 M0X1", 0x80F2D2, 0, 1, Mode0C_M0X1},
      {"$80:F2D2 M1X0", 0x80F2D2, 1, 0, Mode0C_M1X0},
      {"$80:F2D2 M0X0", 0x80F2D2, 0, 0, nullptr},
      {"$80:CA93 M0X0", 0x80CA93, 0, 0, sub_80CA93_M0X0},
      {"$80:CA93 M0X1", 0x80CA93, 0, 1, sub_80CA93_M0X1},
      {"$80:CA93 M1X0", 0x80CA93, 1, 0, sub_80CA93_M1X0},
      {"$80:A9C1 M0X1", 0x80A9C1, 0, 1, Mode03_Race_M0X1},
      {"$80:A9C1 M1X0", 0x80A9C1, 1, 0, Mode03_Race_M1X0},
      {"$80:A9C1 M0X0", 0x80A9C1, 0, 0, nullptr},
  };
  for (const auto& r : kRows) {
    Call c{r.what, r.key, false, r.m, r.x, 0, 0, 0, 0, 0x00, plain};
    c.s = 0x0F02;
    const RoadEnd e = both(this, c, r.body);
    EXPECT_EQ(e.pb, 0x80) << r.what;
    if (!r.body) continue;
    // The first callee sees the return bytes of a call made in bank $80's code.
    ASSERT_GE(log_count(e), 1) << r.what;
    // A yield resumes in bank $80.
    const std::set<uint32_t> seen = sweep(this, c, 97, 1, 3000);
    ASSERT_FALSE(seen.empty()) << r.what;
    for (uint32_t y : seen) EXPECT_EQ(y >> 16, 0x80u) << r.what;
  }
}
}  // namespace
