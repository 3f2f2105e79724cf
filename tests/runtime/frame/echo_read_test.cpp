// An SPC700 RAM read sees every S-DSP RAM write made on the ticks before its own cycle, through
// the console's frames. The cartridge (tests/roms/sound_echo_read.s) has the SPC700 write $FF to
// an echo word and read it back three ticks later, 64 times, each pass one S-DSP clock later
// than the one before. The echo unit writes 0 to $0000 at clock 29 and to $0002 at clock 30;
// the write falls on tick t (clock w = t mod 32), and the S-DSP's work of a tick comes after the
// SPC700's access on it, so the read finds 0 exactly when the echo write falls on tick t, t + 1
// or t + 2: w = 27-29 for $0000. The right word's write is 13 ticks after the left's, so it reads
// 0 for w + 13 = 28-30. Where clock 0 falls against the first pass is the program's start, which
// the check leaves open: exactly one start must fit both rows of 64 reads.
#include <string>

#include "console/audio/apu.h"
#include "runtime/frame/frame_fixture.h"

namespace {

constexpr int kMaxFrames = 120;

struct EchoRead : FrameFixture {};

TEST_F(EchoRead, SeesTheEchoWritesOfTheTicksBeforeItsCycle) {
  load("sound_echo_read");
  const uint8_t* aram = con->apu->ram;
  for (int f = 0; f < kMaxFrames && aram[0x20] != 0xA5; f++) frame();
  ASSERT_EQ(aram[0x20], 0xA5) << "the SPC700 program within " << kMaxFrames << " frames";
  int fits = 0;
  for (int w0 = 0; w0 < 32; w0++) {
    bool fit = true;
    for (int i = 0; i < 64 && fit; i++) {
      const int w = (w0 + i) % 32;
      const int wr = (w + 13) % 32;
      fit = aram[0x30 + i] == (w >= 27 && w <= 29 ? 0x00 : 0xFF) && aram[0x70 + i] == (wr >= 28 && wr <= 30 ? 0x00 : 0xFF);
    }
    if (fit) fits++;
  }
  EXPECT_EQ(fits, 1);
  if (fits != 1) {
    std::string left, right;
    for (int i = 0; i < 64; i++) {
      left += aram[0x30 + i] == 0 ? '0' : aram[0x30 + i] == 0xFF ? '.' : '?';
      right += aram[0x70 + i] == 0 ? '0' : aram[0x70 + i] == 0xFF ? '.' : '?';
    }
    ADD_FAILURE() << "reads of $0000: " << left << "\nreads of $0002: " << right;
  }
}

}  // namespace
