/*
 * Tests the config text helpers: the line, word and token splitters that cut the caller's buffer
 * in place and move a cursor along it, key and value splitting, boolean and case-folding matches,
 * file-name replacement in paths, owned string copies, the growing byte buffer and whole-file
 * reading. Each test makes its own buffers or temporary files, so no state passes between tests.
 */
#include "host/config/text_helpers.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Leading blanks, the "#" comment, trailing blanks and "\r\n" are all cut. The last line has no
// line end, so reading it sets the cursor to null, and a null cursor then yields null.
TEST(TextHelpers, NextLineCutsCommentsBlanksAndLineEnds) {
  char text[] = "  Volume = 80   # loud\r\n\tnext\nlast";
  char* cur = text;
  EXPECT_STREQ(text_next_line(&cur), "Volume = 80");
  EXPECT_STREQ(text_next_line(&cur), "next");
  EXPECT_STREQ(text_next_line(&cur), "last");
  EXPECT_EQ(cur, nullptr);
  EXPECT_EQ(text_next_line(&cur), nullptr);
}

// The quotes are dropped and the blanks after the word are skipped. At the end of the text an
// empty word comes back and the cursor stays where it was.
TEST(TextHelpers, NextWordTakesQuotedNamesWhole) {
  char text[] = "  \"my shaders/crt.glslp\"  second third";
  char* cur = text;
  EXPECT_STREQ(text_next_word(&cur), "my shaders/crt.glslp");
  EXPECT_STREQ(cur, "second third");
  EXPECT_STREQ(text_next_word(&cur), "second");
  EXPECT_STREQ(text_next_word(&cur), "third");
  char* end = cur;
  EXPECT_STREQ(text_next_word(&cur), "");
  EXPECT_EQ(cur, end);
}

// Only leading blanks are trimmed, so "Shift+F2 " keeps its trailing blank. Taking the last token
// sets the cursor to null.
TEST(TextHelpers, TokenSplitAndKeyValue) {
  char list[] = " F1, Shift+F2 ,F3";
  char* cur = list;
  EXPECT_STREQ(text_token_split(&cur, ','), "F1");
  EXPECT_STREQ(text_token_split(&cur, ','), "Shift+F2 ");
  EXPECT_STREQ(text_token_split(&cur, ','), "F3");
  EXPECT_EQ(cur, nullptr);
  EXPECT_EQ(text_token_split(&cur, ','), nullptr);

  char tight[] = "Key=Value";
  // The split writes a terminator into the buffer, so the key is left trimmed in place and the
  // value comes back without its leading blanks.
  EXPECT_STREQ(config_split_key_value(tight), "Value");
  EXPECT_STREQ(tight, "Key");
  char spaced[] = "Key \t=   Value x";
  EXPECT_STREQ(config_split_key_value(spaced), "Value x");
  EXPECT_STREQ(spaced, "Key");
  char none[] = "no equals here";
  EXPECT_EQ(config_split_key_value(none), nullptr);
}

TEST(TextHelpers, BooleansAndCaseFolding) {
  struct Case {
    const char* text;
    int accepted;
    uint8_t value;
  } const cases[] = {{"yes", 1, 1}, {"OFF", 1, 0}, {"True", 1, 1}, {"0", 1, 0}, {"On", 1, 1},
                     {"2", 0, 7}, {"enabled", 0, 7}, {"", 0, 7}};
  for (const Case& c : cases) {
    // Out starts at 7, so the rows with 7 show that a rejected text leaves it untouched.
    uint8_t out = 7;
    EXPECT_EQ(config_bool_parse(c.text, &out), c.accepted) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
  }
  // With a null out, only the accept or reject answer is returned.
  EXPECT_EQ(config_bool_parse("no", nullptr), 0);
  EXPECT_EQ(config_bool_parse("YES", nullptr), 1);

  EXPECT_TRUE(text_equal_nocase("KeyMap", "keymap"));
  EXPECT_FALSE(text_equal_nocase("KeyMap", "keymaps"));
  EXPECT_FALSE(text_equal_nocase("\xC4", "\xE4"));  // only A-Z fold
  // The case-folding match returns the rest after the prefix, while text_skip_prefix compares the
  // prefix exactly.
  EXPECT_STREQ(text_starts_nocase("SHIFT+F1", "Shift+"), "F1");
  EXPECT_EQ(text_starts_nocase("Shif", "Shift+"), nullptr);
  EXPECT_EQ(text_skip_prefix("SHIFT+F1", "Shift+"), nullptr);
  EXPECT_STREQ(text_skip_prefix("--rom=x", "--rom="), "x");
}

TEST(TextHelpers, PathsCopiesAndBuffers) {
  // The result is heap memory the caller frees. Everything up to the last '/' or '\\' is kept, and
  // a bare name is simply replaced.
  char* p = path_replace_file("/games/snes/config.ini", "keybinds.ini");
  EXPECT_STREQ(p, "/games/snes/keybinds.ini");
  free(p);
  p = path_replace_file("C:\\games\\config.ini", "x.ini");
  EXPECT_STREQ(p, "C:\\games\\x.ini");
  free(p);
  p = path_replace_file("config.ini", "x.ini");
  EXPECT_STREQ(p, "x.ini");
  free(p);

  char* slot = nullptr;
  // Each assignment replaces the slot's copy, and null empties it.
  text_assign_copy(&slot, "first");
  text_assign_copy(&slot, "second");
  EXPECT_STREQ(slot, "second");
  text_assign_copy(&slot, nullptr);
  EXPECT_EQ(slot, nullptr);

  ByteBuffer buf{};
  for (int i = 0; i < 1000; ++i) byte_buffer_append(&buf, "ab", 2);
  EXPECT_EQ(buf.len, 2000u);
  EXPECT_GE(buf.capacity, buf.len);
  EXPECT_EQ(memcmp(buf.data + 1998, "ab", 2), 0);
  byte_buffer_free(&buf);
  EXPECT_EQ(buf.data, nullptr);
}

// The growth rule, by hand: a full buffer grows to capacity + capacity / 2 + 8, or to the needed
// length when one append needs more.
TEST(TextHelpers, ByteBufferGrowthRule) {
  struct Step {
    size_t count;
    uint64_t len, capacity;
  } const steps[] = {
      {2, 2, 8},      // 0 + 0 + 8
      {6, 8, 8},      // fits exactly
      {1, 9, 20},     // 8 + 4 + 8
      {11, 20, 20},
      {1, 21, 38},    // 20 + 10 + 8
      {17, 38, 38},
      {1, 39, 65},    // 38 + 19 + 8
      {200, 239, 239},  // 65 + 32 + 8 = 105 is too small: the needed length
      {1, 240, 366},  // 239 + 119 + 8
  };
  ByteBuffer buf{};
  std::string all;
  for (const Step& s : steps) {
    // The fill letter changes with each step, so the final comparison catches any bytes lost when
    // the buffer grows.
    std::string bytes(s.count, (char)('a' + all.size() % 26));
    byte_buffer_append(&buf, bytes.data(), bytes.size());
    all += bytes;
    EXPECT_EQ(buf.len, s.len);
    EXPECT_EQ(buf.capacity, s.capacity) << "after " << s.len << " bytes";
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data), buf.len), all);
  byte_buffer_free(&buf);
}

TEST(TextHelpers, ReadWholeFile) {
  std::string dir = test_temp_dir("text");
  std::string empty = dir + "/empty.ini";
  // An empty file still yields a buffer with its terminating zero and a length of 0.
  fclose(fopen(empty.c_str(), "wb"));
  size_t len = 99;
  char* text = file_read_whole(empty.c_str(), &len);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(text[0], 0);
  free(text);

  std::string full = dir + "/full.bin";
  FILE* f = fopen(full.c_str(), "wb");
  fwrite("a\0b\r\n", 1, 5, f);
  fclose(f);
  text = file_read_whole(full.c_str(), &len);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(len, 5u);
  // Embedded zeros are kept, and one more zero follows the 5 bytes read.
  EXPECT_EQ(memcmp(text, "a\0b\r\n\0", 6), 0);
  free(text);

  EXPECT_EQ(file_read_whole((dir + "/missing").c_str(), &len), nullptr);
  EXPECT_EQ(file_read_whole(dir.c_str(), &len), nullptr);  // a folder is not a file
  EXPECT_EQ(host_mkdir((dir + "/saves").c_str()), 0);
  // This fails because "a" was never made, so parent folders are not created along the way.
  EXPECT_NE(host_mkdir((dir + "/a/b").c_str()), 0);
}
