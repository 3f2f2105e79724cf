// The netplay address helpers and the moderation list: port texts read and rewritten, the free
// port search with ports the test holds itself, and moderation.ini loaded, changed and saved.
#include "launcher/core/netplay_helpers.h"
#include "support/test_paths.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

// Holds a UDP port for the life of the object (-1 fd when it could not).
struct HeldPort {
  int fd = -1;
  // Binds to INADDR_ANY so the UDP port is taken on every IPv4 interface. A failed socket or bind
  // leaves fd at -1, so callers check fd before relying on the hold.
  explicit HeldPort(int port) {
    fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((uint16_t)port);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
    }
  }
  // Closing releases the port when the object leaves scope, so the six ports held in
  // FreePortSearch are free again once their block ends.
  ~HeldPort() {
    if (fd >= 0) close(fd);
  }
};

// The expected values treat a missing, zero, out-of-range or non-numeric port as 7777. "a:b:7800"
// gives 7800, so the port is read after the last colon, and "h:12ab" gives 12 from the leading
// digits.
TEST(NetplayAddress, PortTexts) {
  struct Parse {
    const char* text;
    int want;
  } parses[] = {{"host:", 7777}, {"host", 7777}, {"host:0", 7777}, {"host:70000", 7777}, {"host:abc", 7777},
                {"a:b:7800", 7800}, {"h:12ab", 12},  {nullptr, 7777},  {"", 7777}};
  for (const Parse& p : parses) EXPECT_EQ(zivo_netplay_parse_port(p.text), p.want) << (p.text ? p.text : "(null)");
  char text[32] = ":7777";
  EXPECT_EQ(zivo_netplay_set_port(text, sizeof text, 7780), 0);
  EXPECT_STREQ(text, "0.0.0.0:7780");
  strcpy(text, "192.168.1.5");
  EXPECT_EQ(zivo_netplay_set_port(text, sizeof text, 7780), 0);
  EXPECT_STREQ(text, "192.168.1.5:7780");
  // A 3-byte buffer cannot hold the result, and port 0 is refused. Both return -1, and the check
  // after them shows the text is left as it was.
  EXPECT_EQ(zivo_netplay_set_port(text, 3, 7781), -1);
  EXPECT_EQ(zivo_netplay_set_port(text, sizeof text, 0), -1);
  EXPECT_STREQ(text, "192.168.1.5:7780");
  char tight[12] = "host:1";
  EXPECT_EQ(zivo_netplay_set_port(tight, 8, 65535), -1);  // "host:65535" needs 11 bytes
}

TEST(NetplayAddress, FreePortSearch) {
  // 0 and 65536 lie outside 1 to 65535, so neither is ever reported free.
  EXPECT_FALSE(zivo_netplay_port_free(0));
  EXPECT_FALSE(zivo_netplay_port_free(65536));
  // From 65530 only 65530 to 65535 are tried: all held gives -1.
  {
    HeldPort held[6] = {HeldPort(65530), HeldPort(65531), HeldPort(65532),
                        HeldPort(65533), HeldPort(65534), HeldPort(65535)};
    bool all = true;
    for (const HeldPort& h : held) all &= h.fd >= 0;
    // The check runs only when all six binds succeeded. A port busy elsewhere would make the
    // test's own hold fail, and the result would prove nothing.
    if (all) EXPECT_EQ(zivo_netplay_find_free_port(65530, 0), -1);
  }
  HeldPort taken(7778);
  if (taken.fd < 0) GTEST_SKIP() << "port 7778 is in use on this machine";
  EXPECT_FALSE(zivo_netplay_port_free(7778));
  char address[32];
  ASSERT_EQ(zivo_netplay_default_bind_address(address, sizeof address), 0);
  // With 7778 held, the default bind address must match a search starting at 7779, so the default
  // search passes over the held port.
  EXPECT_EQ(std::string(address), "0.0.0.0:" + std::to_string(zivo_netplay_find_free_port(7779, 31)));
  char small[15];
  EXPECT_EQ(zivo_netplay_default_bind_address(small, sizeof small), -1);
}

TEST(Moderation, LoadSetSaveAndTheBlockedList) {
  std::string dir = test_temp_dir("moderation");
  // The file exercises the parser's edge cases: a key before any section, a section name in
  // another case, padding with CRLF, a line without '=', and an empty key.
  std::ofstream(dir + "/moderation.ini") << "# comment\n"
                                            "lonely = before any section\n"
                                            "[Ignored]\n"
                                            "cap = capital section\n"
                                            "[ignored]\n"
                                            "  id1=Alice  \r\n"
                                            "id2 = Bob\n"
                                            "id3\n"
                                            " = no key\n"
                                            "[blocked]\n"
                                            "a = A\n"
                                            "bb = B\n"
                                            "c = C\n";
  zivo_moderation_load(dir.c_str());
  // Six entries: id1, id2 and id3 from [ignored], and a, bb and c from [blocked]. The lonely key,
  // the [Ignored] section and the empty key are all dropped.
  ASSERT_EQ(zivo_moderation_count(), 6);
  char id[40], name[64];
  int kind = 0;
  // Entries keep file order, names are trimmed, and kind 1 marks an ignored entry.
  ASSERT_EQ(zivo_moderation_get(0, id, sizeof id, name, sizeof name, &kind), 1);
  EXPECT_STREQ(id, "id1");
  EXPECT_STREQ(name, "Alice");
  EXPECT_EQ(kind, 1);
  ASSERT_EQ(zivo_moderation_get(2, id, sizeof id, name, sizeof name, &kind), 1);
  EXPECT_STREQ(id, "id3");
  EXPECT_STREQ(name, "");
  // Index 6 equals the count, so it is out of range. A null name buffer and a null kind pointer
  // are accepted.
  EXPECT_EQ(zivo_moderation_get(6, id, sizeof id, nullptr, 0, nullptr), 0);
  EXPECT_EQ(zivo_moderation_kind("cap"), 0);
  EXPECT_TRUE(zivo_moderation_is_ignored("a"));  // blocked also counts as ignored
  EXPECT_TRUE(zivo_moderation_is_blocked("a"));
  EXPECT_FALSE(zivo_moderation_is_blocked("id1"));
  EXPECT_EQ(zivo_moderation_kind(""), 0);

  char list[5];
  // The return is the full length of "a;bb;c", 6, while the 5-byte buffer holds only "a;bb". A
  // null buffer returns the length alone, so a caller can size a buffer first.
  EXPECT_EQ(zivo_moderation_blocked_list(list, sizeof list), 6);
  EXPECT_STREQ(list, "a;bb");
  EXPECT_EQ(zivo_moderation_blocked_list(nullptr, 0), 6);

  // Kind 0 for an absent id writes nothing.
  std::remove((dir + "/moderation.ini").c_str());
  zivo_moderation_set("nobody", "", 0);
  EXPECT_FALSE(std::ifstream(dir + "/moderation.ini").good());
  // An existing id turned blocked with an empty name keeps its label.
  zivo_moderation_set("id2", "", 2);
  // Setting kind 2 on an existing id changes it in place; it stays at index 1.
  EXPECT_EQ(zivo_moderation_kind("id2"), 2);
  ASSERT_EQ(zivo_moderation_get(1, id, sizeof id, name, sizeof name, &kind), 1);
  EXPECT_STREQ(name, "Bob");
  // Removing an entry moves the last into its place.
  zivo_moderation_set("id1", nullptr, 0);
  ASSERT_EQ(zivo_moderation_get(0, id, sizeof id, nullptr, 0, nullptr), 1);
  EXPECT_STREQ(id, "c");
  zivo_moderation_set("id3", nullptr, 0);
  // Only blocked entries left: the file has no [ignored] section.
  std::ifstream saved(dir + "/moderation.ini");
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("\n[ignored]\n"), std::string::npos) << text;
  // Order traced: id1,id2,id3,a,bb,c, then removing id1 moves c to slot 0, then removing id3 moves
  // bb to slot 2, leaving c,id2,bb,a.
  EXPECT_NE(text.find("\n[blocked]\nc = C\nid2 = Bob\nbb = B\na = A\n"), std::string::npos) << text;
  // rfind at position 0 checks that the saved file starts with this header.
  EXPECT_EQ(text.rfind("# Players you have chosen not to hear from, or not to meet.\n#\n", 0), 0u);
  // Reloading reads back what was saved.
  zivo_moderation_load(dir.c_str());
  // Six entries minus the two removed leaves four.
  EXPECT_EQ(zivo_moderation_count(), 4);
  EXPECT_TRUE(zivo_moderation_is_blocked("id2"));
}

}  // namespace
