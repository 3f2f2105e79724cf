// JSON text escaping for the reports, and the decimal reading of switches documented as decimal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/env.h"
#include "common/json_text.h"

namespace {

TEST(JsonText, EscapesQuotesBackslashesAndControlBytes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain_name_M1X1", "plain_name_M1X1"},
      {"a\"b", "a\\\"b"},
      {"c:\\dir", "c:\\\\dir"},
      {"l1\nl2\r\tx", "l1\\nl2\\r\\tx"},
      {"bell\x07", "bell\\u0007"},
      {"\x1f", "\\u001f"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // bytes of 128 and up are copied
      {nullptr, ""},
  };
  for (const auto& t : cases) {
    char buf[64];
    EXPECT_EQ(std::string(json_escape(t.in, buf, sizeof buf)), t.out) << (t.in ? t.in : "(null)");
  }
}

// The copy stops as soon as fewer than 6 bytes of the target remain: a 10-byte target takes 5
// plain bytes, and an escape is never cut in half.
TEST(JsonText, CutsTheTextBeforeTheTargetRunsShort) {
  char buf[10];
  EXPECT_EQ(std::string(json_escape("abcdefgh", buf, sizeof buf)), "abcde");
  EXPECT_EQ(std::string(json_escape("ab\x01xyz", buf, sizeof buf)), "ab\\u0001");
  EXPECT_EQ(std::string(json_escape("abcd\x01", buf, sizeof buf)), "abcd");  // 6 left: no room for 7
  EXPECT_EQ(std::string(json_escape("a\"bcdef", buf, sizeof buf)), "a\\\"bc");
  char tiny[6];
  EXPECT_EQ(std::string(json_escape("abc", tiny, sizeof tiny)), "a");
}

TEST(EnvDecimal, LeadingZerosAreDecimalAndHexIsNotANumber) {
  setenv("QL_TEST_DECIMAL", "010", 1);
  setenv("QL_TEST_HEX", "0x10", 1);
  env_cache_clear_for_tests();
  EXPECT_EQ(env_decimal("QL_TEST_DECIMAL", -1), 10);
  EXPECT_EQ(env_decimal("QL_TEST_HEX", -1), -1);
  EXPECT_EQ(env_int("QL_TEST_DECIMAL", -1), 8);  // the base-detecting reader, for contrast
  unsetenv("QL_TEST_DECIMAL");
  unsetenv("QL_TEST_HEX");
  env_cache_clear_for_tests();
}

}  // namespace
