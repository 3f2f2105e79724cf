// keybinds.ini: the defaults, the file written on a first start, reading it back, and the pad word.
#include "host/input/keybinds.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {
std::string read(const std::string& path) {
  auto b = test_read_file(path);
  return std::string(b.begin(), b.end());
}
void write(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}
}  // namespace

TEST(Keybinds, FirstStartWritesTheDefaultsBesideTheProgram) {
  std::string dir = test_temp_dir("keybinds");
  testing::internal::CaptureStdout();
  keybinds_init((dir + "/game").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote " + dir + "/keybinds.ini\n");
  std::string text = read(dir + "/keybinds.ini");
  EXPECT_EQ(text.rfind("# SNES Controller Keybinds\n", 0), 0u);
  const std::string section =
      "a       = X\nb       = Z\nx       = S\ny       = A\nl       = C\nr       = V\nstart   = Return\n"
      "select  = Right Shift\nup      = Up\ndown    = Down\nleft    = Left\nright   = Right\n\n";
  EXPECT_NE(text.find("[player1]\n" + section + "[player2]\n" + section), std::string::npos) << text;
  EXPECT_EQ(text.find("[player3]"), std::string::npos);

  // Every name written reads back as the same scancode.
  KeybindsPlayer before[8];
  memcpy(before, g_keybinds, sizeof before);
  keybinds_set_defaults();
  g_keybinds[0].keys[0] = 0;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(keybinds_load((dir + "/keybinds.ini").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded " + dir + "/keybinds.ini\n");
  EXPECT_EQ(memcmp(before, g_keybinds, sizeof before), 0);
}

TEST(Keybinds, RoundTripOfEveryPlayer) {
  std::string dir = test_temp_dir("keybinds");
  std::string path = dir + "/keybinds.ini";
  keybinds_set_defaults();
  g_keybinds[0].keys[0] = SDL_SCANCODE_KP_4;
  g_keybinds[1].keys[11] = 0;
  g_keybinds[4].keys[6] = SDL_SCANCODE_RETURN;
  g_keybinds_p38_mask = 1u << 6;  // player 7: a section without keys
  KeybindsPlayer saved[8];
  memcpy(saved, g_keybinds, sizeof saved);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(keybinds_write_default(path.c_str()));
  keybinds_set_defaults();
  ASSERT_TRUE(keybinds_load(path.c_str()));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(memcmp(saved, g_keybinds, sizeof saved), 0);
  EXPECT_EQ(g_keybinds_p38_mask, (1u << 4) | (1u << 6));
  std::string text = read(path);
  EXPECT_NE(text.find("[player5]\n"), std::string::npos);
  EXPECT_NE(text.find("[player7]\na       = None\n"), std::string::npos);
  EXPECT_NE(text.find("right   = None\n"), std::string::npos);
}

TEST(Keybinds, ReadingRules) {
  std::string dir = test_temp_dir("keybinds");
  std::string path = dir + "/keybinds.ini";
  std::string longline = "a = " + std::string(300, 'Q') + "\n";
  write(path,
        "; comment\n"
        "[player1]\n"
        "  A =  enter  \n"           // names are lower-cased, values trimmed, aliases accepted
        "Start = Escape\n"
        "turbo = T\n"                // not a button
        "b = NoSuchKey\n"            // unknown: unbound
        "x\n"
        + longline +                 // an overlong line is skipped whole
        "[Player2]\n"                // section names are case-sensitive
        "a = P\n"
        "[player9]\n"
        "a = Q\n"
        "[player3]\n"
        "up = Keypad 8\n"
        "down = None\n");
  keybinds_set_defaults();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(keybinds_load(path.c_str()));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_keybinds[0].keys[0], SDL_SCANCODE_RETURN);
  EXPECT_EQ(g_keybinds[0].keys[6], SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(g_keybinds[0].keys[1], 0);
  EXPECT_EQ(g_keybinds[0].keys[2], SDL_SCANCODE_S);
  EXPECT_EQ(g_keybinds[1].keys[0], SDL_SCANCODE_X);
  EXPECT_EQ(g_keybinds[2].keys[8], SDL_SCANCODE_KP_8);
  EXPECT_EQ(g_keybinds_p38_mask, 1u << 2);
  for (int p = 3; p < 8; ++p)
    for (int k = 0; k < 12; ++k) EXPECT_EQ(g_keybinds[p].keys[k], 0);
  EXPECT_EQ(keybinds_key_name_to_scancode("RSHIFT"), SDL_SCANCODE_RSHIFT);
  EXPECT_EQ(keybinds_key_name_to_scancode(""), 0);
}

// keybinds.ini as another system's editor may leave it, read the way the program starts: a byte
// order mark before [player1], CRLF line ends and a NUL byte in one line. Player 1's keys take
// effect, the NUL costs its own line alone (reported with file and line), and the file is left as
// it was.
TEST(Keybinds, ByteOrderMarkCrlfAndNulLine) {
  std::string dir = test_temp_dir("keybinds_bytes");
  std::string path = dir + "/keybinds.ini";
  const std::string text = std::string("\xEF\xBB\xBF[player1]\r\na = Q\r\nb = W") + '\0' + "junk\r\nx = E\r\n";
  write(path, text);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  keybinds_init((dir + "/game").c_str());
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[Keybinds] Loaded " + path + "\n");
  EXPECT_EQ(err, "[Keybinds] " + path + ":3: NUL byte in the line; line ignored\n");
  EXPECT_EQ(g_keybinds[0].keys[0], SDL_SCANCODE_Q);
  EXPECT_EQ(g_keybinds[0].keys[1], SDL_SCANCODE_Z);  // the default: the refused line set nothing
  EXPECT_EQ(g_keybinds[0].keys[2], SDL_SCANCODE_E);
  EXPECT_EQ(read(path), text);
}

TEST(Keybinds, PadWordFromKeyboardState) {
  keybinds_set_defaults();
  g_keybinds[3].keys[9] = SDL_SCANCODE_K;  // player 4 down
  std::vector<uint8_t> state(SDL_NUM_SCANCODES, 0);
  state[SDL_SCANCODE_X] = 1;       // a
  state[SDL_SCANCODE_RSHIFT] = 1;  // select
  state[SDL_SCANCODE_LEFT] = 1;
  state[SDL_SCANCODE_K] = 1;
  EXPECT_EQ(keybinds_pad_word(state.data(), 1), 0x100 | 0x004 | 0x040);
  EXPECT_EQ(keybinds_pad_word(state.data(), 2), 0x100 | 0x004 | 0x040);
  EXPECT_EQ(keybinds_pad_word(state.data(), 4), 0x020);
  EXPECT_EQ(keybinds_pad_word(state.data(), 9), keybinds_pad_word(state.data(), 1));
  g_keybinds[1].keys[0] = SDL_SCANCODE_Z;
  EXPECT_EQ(keybinds_pad_word(state.data(), 2), 0x004 | 0x040);
}
