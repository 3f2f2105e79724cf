// The self-test text-screen cartridge of the frame benchmark: its 320 cases pass and their lines
// reach the BG1 map through the NMI's copy of the text buffer.
#include "frame_fixture.h"

namespace {

using TextScreen = FrameFixture;

// Map entry of the text screen's tile for a character: 0 blank, digits 1-10, then O K N G.
uint16_t tile_of(char ch) {
  if (ch >= '0' && ch <= '9') return (uint16_t)(ch - '0' + 1);
  switch (ch) {
    case 'O': return 11;
    case 'K': return 12;
    case 'N': return 13;
    case 'G': return 14;
    default: return 0;
  }
}

TEST_F(TextScreen, EveryCasePassesAndItsLineReachesTheMap) {
  load("frame_text");
  frames(60);
  EXPECT_EQ(ram16(0x0000), 0x600D);
  EXPECT_EQ(ram16(0x0020), 320);
  // The last line written at each of two places: case n sits at row n mod 28, in column
  // 8 * ((n div 28) mod 4) of the 32-column map at word $0400.
  const struct {
    int row, col;
    const char* text;
  } lines[] = {{11, 24, "319 OK  "}, {0, 0, "224 OK  "}, {27, 16, "307 OK  "}, {5, 8, "257 OK  "}};
  for (const auto& l : lines) {
    for (int k = 0; k < 8; k++) {
      SCOPED_TRACE(l.text);
      EXPECT_EQ(con->ppu->vram[0x0400 + l.row * 32 + l.col + k], tile_of(l.text[k])) << k;
    }
  }
}

}  // namespace
