/*
 * Tests the subset-of-TOML helpers that read mod manifest lines: cutting comments and trimming,
 * then parsers for strings, booleans, signed and unsigned integers, boot-poke lists, a selector
 * byte and feature references, and a quoting function whose output must parse back. Most
 * table-driven cases preset the output to a sentinel and check that it is unchanged whenever the
 * parser returns false, so those parsers write their output only on success. The tests share no
 * state.
 */
#include "mods/toml_subset.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "mods/manifest.h"
#include "support/test_paths.h"

namespace {

// A '#' starts a comment only outside double quotes. Inside quotes, an escaped quote does not end
// the string, so in case four the '#' stays part of the value. Outside quotes, a backslash has no
// effect, so "\#" is still cut.
TEST(TomlSubsetLine, CommentCutRespectsQuotedValues) {
  struct Case {
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {R"(name = "a # b")", R"(name = "a # b")"},
      {"size = 5 # five", "size = 5 "},
      {R"(name = "say \"#\"" # tail)", R"(name = "say \"#\"" )"},
      {R"(name = "ends \"# inside")", R"(name = "ends \"# inside")"},
      {R"(a = \# cut)", R"(a = \)"},  // a backslash outside quotes escapes nothing
      {"# whole line", ""},
      {"no comment", "no comment"},
  };
  // Streaming the input line names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(mod_strip_comment(c.line), c.expected) << c.line;
  // All six ASCII whitespace characters are trimmed, including \v and \f, while the inner space
  // survives; input made only of whitespace trims to empty.
  EXPECT_EQ(mod_trim(" \t\r\n\v\f x y \r\n"), "x y");
  EXPECT_EQ(mod_trim(" \t\r\n"), "");
}

TEST(TomlSubsetValues, BasicStrings) {
  struct Case {
    std::string text;
    bool ok;
    std::string expected;
  };
  const Case cases[] = {
      {R"("")", true, ""},
      {R"(  "hello"  )", true, "hello"},
      {R"("a\tb")", true, "a\tb"},
      {R"("q\"b\\s\nl\rr")", true, "q\"b\\s\nl\rr"},
      {R"("a"b")", true, "a\"b"},  // an unescaped inner quote is kept
      {R"("open)", false, ""},
      {R"(close")", false, ""},
      {R"(")", false, ""},
      {R"("\u0041")", false, ""},
      {R"("\x41")", false, ""},
      {R"("ends\")", false, ""},
      {"'single'", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    // The "untouched" sentinel proves that a failed parse leaves the output alone.
    std::string out = "untouched";
    EXPECT_EQ(mod_toml_parse_string(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.expected : "untouched") << c.text;
  }
  // The assign form follows the same rule: a bare word is refused and the target keeps "keep".
  std::string target = "keep";
  EXPECT_FALSE(mod_toml_assign_string("bare", target));
  EXPECT_EQ(target, "keep");
  EXPECT_TRUE(mod_toml_assign_string(R"("new")", target));
  EXPECT_EQ(target, "new");
}

TEST(TomlSubsetValues, BooleansAndSignedIntegers) {
  bool b = false;
  EXPECT_TRUE(mod_toml_parse_bool(" true ", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(mod_toml_parse_bool("false", b));
  EXPECT_FALSE(b);
  // Only lowercase true and false are accepted, with surrounding spaces allowed; a quoted word or
  // a digit is refused.
  for (const char* bad : {"True", "1", "", "\"true\""}) EXPECT_FALSE(mod_toml_parse_bool(bad, b)) << bad;

  struct Case {
    std::string text;
    bool ok;
    int64_t expected;
  };
  // Leading zeros are plain decimal here (007 is 7), unlike the unsigned parser, where 010 is
  // octal 8. The full int64 range is accepted and one past either end fails. The last case has
  // length 3 ('5', NUL, '6'), so a parser that stopped at the NUL would wrongly accept 5.
  const Case cases[] = {
      {"-5", true, -5},
      {"+7", true, 7},
      {" 007 ", true, 7},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"0x10", false, 0},
      {"12 apples", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"5.0", false, 0},
      {"\"5\"", false, 0},
      {"1_000", false, 0},
      {std::string("5\0" "6", 3), false, 0},
  };
  for (const Case& c : cases) {
    int64_t out = 42;
    EXPECT_EQ(mod_toml_parse_int(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.expected : 42) << c.text;
  }
}

TEST(TomlSubsetValues, UnsignedNumbersWithBases) {
  struct Case {
    std::string text;
    bool ok;
    uint32_t expected;
  };
  // 0x or 0X selects hex, a leading 0 selects octal (so 09 fails), and anything else is decimal.
  // The number may sit in double quotes with spaces inside them. Single quotes, a bare 0x, a sign,
  // trailing text and values above 0xFFFFFFFF are refused.
  const Case cases[] = {
      {"0x10", true, 16},
      {"0X1f", true, 31},
      {"0", true, 0},
      {"010", true, 8},
      {"123", true, 123},
      {R"("0x10")", true, 16},
      {R"(" 0x10 ")", true, 16},
      {"0xFFFFFFFF", true, 0xFFFFFFFFu},
      {"0x100000000", false, 0},
      {"4294967296", false, 0},
      {"99999999999999999999999", false, 0},
      {"'16'", false, 0},
      {"", false, 0},
      {R"("")", false, 0},
      {"0x", false, 0},
      {"09", false, 0},
      {"-1", false, 0},
      {"12abc", false, 0},
      {R"("0x10)", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t out = 7;
    EXPECT_EQ(mod_toml_parse_u32(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.expected : 7u) << c.text;
  }
}

TEST(TomlSubsetValues, BootPokes) {
  // Pairs are address=value separated by commas, with spaces around items allowed.
  std::vector<ModBootPoke> pokes;
  ASSERT_TRUE(mod_toml_parse_boot_pokes("0x10=1 , 0x11=0x20", pokes));
  ASSERT_EQ(pokes.size(), 2u);
  EXPECT_EQ(pokes[0].address, 0x10u);
  EXPECT_EQ(pokes[0].value, 1);
  EXPECT_EQ(pokes[1].address, 0x11u);
  EXPECT_EQ(pokes[1].value, 0x20);

  // The vector is replaced rather than appended to: after the earlier two pokes it holds one. The
  // address may reach 0xFFFFFF and the value 255; empty lists and empty items give zero pokes.
  ASSERT_TRUE(mod_toml_parse_boot_pokes("0xFFFFFF=255", pokes));
  EXPECT_EQ(pokes.size(), 1u);
  EXPECT_TRUE(mod_toml_parse_boot_pokes("", pokes));
  EXPECT_TRUE(pokes.empty());
  EXPECT_TRUE(mod_toml_parse_boot_pokes(" , ,  ", pokes));
  EXPECT_TRUE(pokes.empty());

  std::string eight;
  // Builds "0=0,1=1,...,7=7", the largest accepted list.
  for (int i = 0; i < 8; ++i) eight += (i ? "," : "") + std::to_string(i) + "=" + std::to_string(i);
  EXPECT_TRUE(mod_toml_parse_boot_pokes(eight, pokes));
  EXPECT_EQ(pokes.size(), 8u);
  // The bad inputs are a ninth pair, address 0x1000000 (one past 24 bits), value 256, and a pair
  // with a missing side.
  for (const std::string& bad : {eight + ",8=8", std::string("0x1000000=1"), std::string("1=256"),
                                 std::string("0x10"), std::string("=1"), std::string("1=")}) {
    EXPECT_FALSE(mod_toml_parse_boot_pokes(bad, pokes)) << bad;
  }
}

TEST(TomlSubsetValues, SelectorByte) {
  // The address must stay below 0x20000 and the value within a byte; spaces around '=' are
  // allowed.
  uint32_t address = 9;
  uint8_t value = 9;
  ASSERT_TRUE(mod_toml_parse_selector_wram("0x1FFFF=255", address, value));
  EXPECT_EQ(address, 0x1FFFFu);
  EXPECT_EQ(value, 255);
  ASSERT_TRUE(mod_toml_parse_selector_wram(" 0x100 = 0x7 ", address, value));
  EXPECT_EQ(address, 0x100u);
  EXPECT_EQ(value, 7);
  for (const char* bad : {"0x20000=1", "1=256", "", "0x10", "=", "x=1"}) {
    address = 1;
    value = 1;
    EXPECT_FALSE(mod_toml_parse_selector_wram(bad, address, value)) << bad;
    EXPECT_EQ(address, 1u);
    EXPECT_EQ(value, 1);
  }
}

TEST(TomlSubsetValues, FeatureReferences) {
  // Each reference must be pack/feature with exactly one slash and text on both sides; tabs and
  // spaces are trimmed, and an empty item or empty list fails.
  std::vector<std::string> refs;
  ASSERT_TRUE(mod_toml_parse_feature_refs("pack/one ,\tother/two", refs));
  EXPECT_EQ(refs, (std::vector<std::string>{"pack/one", "other/two"}));
  ASSERT_TRUE(mod_toml_parse_feature_refs("a/b", refs));
  EXPECT_EQ(refs, (std::vector<std::string>{"a/b"}));
  for (const char* bad : {"", "nofeature", "/lead", "trail/", "a/b/c", "a/b,", "a/b,,c/d", " , "}) {
    EXPECT_FALSE(mod_toml_parse_feature_refs(bad, refs)) << bad;
  }
}

TEST(TomlSubsetValues, QuotingRoundTrips) {
  // Quotes, backslashes and newlines become escapes.
  EXPECT_EQ(mod_toml_quote("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
  // The sixth sample is built with length 16 so that its embedded NUL and the three bytes after it
  // are kept, along with control, DEL and high bytes.
  const std::string samples[] = {
      "",
      "plain",
      "a\"b\\c\n",
      "tab\there\rcr",
      "trailing backslash\\",
      std::string("ctl\x01\x7f\xff\xc3\xa9 nul\0end", 16),
      "\"\"",
      " spaced ",
  };
  for (const std::string& s : samples) {
    const std::string quoted = mod_toml_quote(s);
    // The quoted form never holds a raw newline, so it always fits on one manifest line.
    EXPECT_EQ(quoted.find('\n'), std::string::npos);
    std::string back;
    ASSERT_TRUE(mod_toml_parse_string(quoted, back)) << quoted;
    EXPECT_EQ(back, s);
    // A quoted value followed by a comment survives the comment cut whole.
    EXPECT_EQ(mod_trim(mod_strip_comment("k = " + quoted + " # note")), "k = " + quoted);
  }
}

}  // namespace
