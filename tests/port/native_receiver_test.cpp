// The satellite receiver and the broadcast clock through the routine table, with the receiver's
// registers answered by a test overlay (this console model has no receiver: its reads are open
// bus) and its writes observed; clocks, directory results and packets worked by hand.
#include <deque>
#include <map>

#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "runtime/bus_overlay.h"

namespace {

// Each register's answers in turn; the last one repeats.
std::map<uint16_t, std::deque<uint8_t>> g_answers;
std::vector<std::pair<uint16_t, uint8_t>> g_writes;
int answer(uint16_t addr) {
  auto it = g_answers.find(addr);
  if (it == g_answers.end() || it->second.empty()) return -1;
  const uint8_t v = it->second.front();
  if (it->second.size() > 1) it->second.pop_front();
  return v;
}
void observe(uint16_t addr, uint8_t value) {
  if (addr >= 0x2188 && addr <= 0x2199) g_writes.push_back({addr, value});
}

struct NativeFrameReceiver : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    boot();
    g_answers.clear();
    g_writes.clear();
    bus_install_read_overlay(answer);
    bus_install_write_observer(observe);
  }
  void TearDown() override {
    bus_install_read_overlay(nullptr);
    bus_install_write_observer(nullptr);
    EngineMode = 0;
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  void enter(uint32_t addr) {
    ScopedEnvSwitch check("VORTLE_NATIVE_CHECK", "1");
    EngineMode = 1;
    NativeRegs.S = 0x1FF0;
    NativeRegs.DB = 0x80;
    NativeRegs.D = 0;
    native_sep(0x30);
    native_push8(0x80);
    native_push16(0x9000);
    EXPECT_EQ(native_dispatch(addr), 1) << std::hex << addr;
    EXPECT_EQ(NativeRegs.S, 0x1FF0) << std::hex << addr;
    EXPECT_EQ(native_stack_check_count, 0u) << std::hex << addr;
    EXPECT_EQ(native_unbuilt_count, 0u) << std::hex << addr;
    EXPECT_EQ(NativeRegs.fm, 1);
    EXPECT_EQ(NativeRegs.fx, 1);
  }
  static uint16_t w(uint32_t a) { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); }
};

TEST_F(NativeFrameReceiver, ProbeFailsAtEachCheck) {
  const struct {
    const char* what;
    std::map<uint16_t, std::deque<uint8_t>> answers;
    uint8_t absent;
  } cases[] = {
      {"all answered", {{0x2188, {0xAA, 0x55, 0x00}}, {0x2189, {0}}, {0x218E, {0}}, {0x218F, {0}}}, 0},
      {"first pattern", {{0x2188, {0xAB, 0x55, 0x00}}, {0x2189, {0}}, {0x218E, {0}}, {0x218F, {0}}}, 1},
      {"second pattern", {{0x2188, {0xAA, 0x54, 0x00}}, {0x2189, {0}}, {0x218E, {0}}, {0x218F, {0}}}, 1},
      {"a register not cleared", {{0x2188, {0xAA, 0x55, 0x00}}, {0x2189, {0}}, {0x218E, {0}}, {0x218F, {0x10}}}, 1},
  };
  for (const auto& c : cases) {
    g_answers = c.answers;
    g_writes.clear();
    g_ram[0x1FFE1] = 7;
    enter(0x81FA68);
    EXPECT_EQ(g_ram[0x1FFE1], c.absent) << c.what;
    ASSERT_FALSE(g_writes.empty());
    EXPECT_EQ(g_writes[0], (std::pair<uint16_t, uint8_t>{0x2194, 1})) << c.what;
  }
}

// The directory at $7E:9BEC: groups from $9BF4 (id, count, 13-byte entries).
struct Directory {
  std::vector<uint8_t> bytes;
  void group(uint16_t id, std::vector<std::pair<uint16_t, uint16_t>> entries) {
    bytes.insert(bytes.end(), {(uint8_t)id, (uint8_t)(id >> 8), (uint8_t)entries.size()});
    for (auto [entry, channel] : entries) {
      std::vector<uint8_t> e(13, 0x5A);
      e[1] = (uint8_t)entry, e[2] = (uint8_t)(entry >> 8);
      e[11] = (uint8_t)channel, e[12] = (uint8_t)(channel >> 8);
      bytes.insert(bytes.end(), e.begin(), e.end());
    }
  }
  void put(uint8_t groups) const {
    std::fill(g_ram + 0x9BEC, g_ram + 0x10000, 0);
    g_ram[0x9BF2] = groups;
    std::copy(bytes.begin(), bytes.end(), g_ram + 0x9BF4);
  }
};

TEST_F(NativeFrameReceiver, TimeChannelFromTheDirectory) {
  // Found in the second group, second entry: the channel opened.
  Directory d;
  d.group(0x0202, {{0x0800, 0x1111}});
  d.group(0x0101, {{0x0700, 0x2222}, {0x0800, 0x1234}});
  d.put(2);
  g_ram[0x1FFFA] = 9;
  g_ram[0x13C9] = 0;
  enter(0x81F80C);
  EXPECT_EQ(NativeRegs.fc, 0);
  EXPECT_EQ(w(0x1FFF7), 0x1234);
  EXPECT_EQ(w(0x13FE), 0x1234);
  EXPECT_EQ(g_ram[0x13F4], 0x00);
  EXPECT_EQ(g_ram[0x13F5], 0x08);
  EXPECT_EQ(w(0x1FFFA), 0);
  EXPECT_EQ(w(0x13D3), 0x0101);
  EXPECT_EQ(w(0x13D5), 0x0800);
  EXPECT_EQ(g_writes, (std::vector<std::pair<uint16_t, uint8_t>>{
                          {0x218E, 0x34}, {0x218F, 0x12}, {0x2191, 1}, {0x2192, 0}, {0x2192, 1}, {0x2193, 0}}));

  // Missed: the sentinels, error 3, carry set.
  g_writes.clear();
  d.put(1);  // only the first group is searched
  enter(0x81F80C);
  EXPECT_EQ(NativeRegs.fc, 1);
  EXPECT_EQ(w(0x1FFF7), 0x5533);
  EXPECT_EQ(g_ram[0x13C9], 3);
  EXPECT_EQ(g_writes, (std::vector<std::pair<uint16_t, uint8_t>>{{0x218E, 0xEE}, {0x218F, 0xAA}}));

  // A count of 0 is 256 groups: the 256th (255 empty ones before it) is found; with 255 not.
  Directory far;
  for (int k = 0; k < 255; k++) far.group(0x0300, {});
  far.group(0x0101, {{0x0800, 0x4321}});
  for (uint8_t groups : {0, 255}) {
    far.put(groups);
    g_ram[0x13C9] = 0;
    enter(0x81F80C);
    EXPECT_EQ(NativeRegs.fc, groups == 0 ? 0 : 1) << (int)groups;
    EXPECT_EQ(w(0x1FFF7), groups == 0 ? 0x4321 : 0x5533) << (int)groups;
  }
}

// One frame's poll with a packet waiting: status, channel and the 18 data reads.
struct Packet {
  uint8_t status = 0;
  uint16_t channel = 0x1234;
  uint8_t m6 = 1, m7 = 1, m8 = 0, minute = 7, hour = 20;
};
void offer(const Packet& p) {
  g_answers.clear();
  g_answers[0x2190] = {1};
  g_answers[0x218E] = {(uint8_t)p.channel};
  g_answers[0x218F] = {(uint8_t)(p.channel >> 8)};
  g_answers[0x2193] = {p.status};
  g_answers[0x2192] = {9, 9, 9, 9, 9, p.m6, p.m7, p.m8, 0, 0, 9, p.minute, p.hour, 0x14, 0x15, 0x16, 9, 0x18};
}

TEST_F(NativeFrameReceiver, PollTakesAndDropsPackets) {
  auto clock = [](uint8_t minute, uint16_t count, uint8_t synced) {
    g_ram[0x1FFF7] = 0x34, g_ram[0x1FFF8] = 0x12;
    g_ram[0x1FFFF] = minute, g_ram[0x1FFF9] = 19;
    g_ram[0x1FFFA] = (uint8_t)count, g_ram[0x1FFFB] = (uint8_t)(count >> 8);
    g_ram[0x1FFFC] = synced;
    for (uint32_t a = 0x1FFF0; a < 0x1FFF4; a++) g_ram[a] = 0;
  };
  const struct {
    const char* what;
    Packet p;
    uint8_t synced;
    bool taken;
    bool acknowledged;
  } cases[] = {
      {"a new minute", Packet{}, 0, true, true},
      {"status bit 2", Packet{0x04}, 0, false, true},
      {"status bit 3", Packet{0x08}, 0, false, true},
      {"read 6 not 1", Packet{0, 0x1234, 2}, 0, false, true},
      {"read 7 not 1", Packet{0, 0x1234, 1, 0}, 0, false, true},
      {"reads 8-10 not 0", Packet{0, 0x1234, 1, 1, 4}, 0, false, true},
      {"another channel", Packet{0, 0x1235}, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clock(5, 100, c.synced);
    offer(c.p);
    g_writes.clear();
    enter(0x81F8BB);
    if (c.taken) {
      EXPECT_EQ(g_ram[0x1FFFF], 7);
      EXPECT_EQ(g_ram[0x1FFF9], 20);
      EXPECT_EQ(g_ram[0x1FFF3], 0x14);
      EXPECT_EQ(g_ram[0x1FFF2], 0x15);
      EXPECT_EQ(g_ram[0x1FFF1], 0x16);
      EXPECT_EQ(g_ram[0x1FFF0], 0x18);
      EXPECT_EQ(g_ram[0x1FFFC], 1);
      EXPECT_EQ(w(0x1FFFA), 0);  // restarted this frame: not counted on
    } else {
      EXPECT_EQ(g_ram[0x1FFFF], 5);
      EXPECT_EQ(g_ram[0x1FFF9], 19);
      EXPECT_EQ(g_ram[0x1FFF0], 0);
      EXPECT_EQ(w(0x1FFFA), 101);
    }
    using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
    const Writes ack = {{0x2191, 1}, {0x2192, 1}}, none;
    EXPECT_EQ(g_writes, c.acknowledged ? ack : none);
  }
  // The same minute: the first packet of the minute (not yet synced) restarts the count once;
  // a later one leaves it running.
  clock(7, 100, 0);
  offer(Packet{});
  enter(0x81F8BB);
  EXPECT_EQ(w(0x1FFFA), 0);
  EXPECT_EQ(g_ram[0x1FFFC], 1);
  clock(7, 100, 1);
  offer(Packet{});
  enter(0x81F8BB);
  EXPECT_EQ(w(0x1FFFA), 101);
}

// Without packets the clock runs on frame counts: a minute step at 3,660, the hour's signal at
// minute 60 unless the hour is 17.
TEST_F(NativeFrameReceiver, MinuteStepsOnFrameCounts) {
  g_answers[0x2190] = {0};
  const struct {
    uint8_t minute, hour;
    uint16_t count;
    uint8_t minute_after;
    uint16_t count_after;
    bool signal;
  } cases[] = {
      {3, 19, 3658, 3, 3659, false}, {3, 19, 3659, 4, 0, false}, {59, 16, 3659, 60, 0, true},
      {59, 17, 3659, 60, 0, false},  {60, 16, 3659, 61, 0, false},
  };
  for (const auto& c : cases) {
    g_ram[0x1FFFF] = c.minute, g_ram[0x1FFF9] = c.hour;
    g_ram[0x1FFFA] = (uint8_t)c.count, g_ram[0x1FFFB] = (uint8_t)(c.count >> 8);
    g_ram[0x1FFFC] = 1, g_ram[0x1FFFD] = 1;
    g_ram[0xB8] = 4;
    g_writes.clear();
    enter(0x81F8BB);
    const bool stepped = c.minute_after != c.minute;
    EXPECT_EQ(g_ram[0x1FFFF], c.minute_after) << (int)c.minute << " " << c.count;
    EXPECT_EQ(w(0x1FFFA), c.count_after);
    EXPECT_EQ(g_ram[0xB8], stepped ? 5 : 4);
    EXPECT_EQ(w(0x1FFFC), stepped ? 0 : 0x0101);
    EXPECT_EQ(g_writes.size(), c.signal ? 1u : 0u) << (int)c.minute << " hour " << (int)c.hour;
    if (c.signal) {
      EXPECT_EQ(g_writes[0], (std::pair<uint16_t, uint8_t>{0x2197, 0x80}));
    }
  }
  // From the reset's count of 2 the first step comes 3,658 frames later.
  g_ram[0x1FFFF] = 2, g_ram[0x1FFFA] = 2, g_ram[0x1FFFB] = 0;
  for (int frame = 1; frame <= 3658; frame++) {
    enter(0x81F8BB);
    if (frame == 3657) {
      EXPECT_EQ(g_ram[0x1FFFF], 2);
    }
  }
  EXPECT_EQ(g_ram[0x1FFFF], 3);
}

// The end screen's poll of the serial register: three bytes most significant bit first, and the
// signal to $2197 when the second byte's low two bits are set; with open bus every byte is $FF.
TEST_F(NativeFrameReceiver, SerialPoll) {
  // Bits of $2199 in the order they are read: $A5, $03, $5A.
  std::deque<uint8_t> bits;
  for (uint8_t byte : {0xA5, 0x03, 0x5A})
    for (int b = 7; b >= 0; b--) bits.push_back((byte >> b) & 1 ? 0x80 : 0x00);
  bits.push_back(0x00);
  g_answers[0x2199] = bits;
  NativeRegs.fm = 1;
  EngineMode = 1;
  NativeRegs.S = 0x1FF0;
  NativeRegs.DB = 0x80;
  native_sep(0x30);
  native_push16(0x9000);
  native_80_9FE1();
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
  EXPECT_EQ(g_ram[0x00], 0xA5);
  EXPECT_EQ(g_ram[0x01], 0x03);
  EXPECT_EQ(g_ram[0x02], 0x5A);
  ASSERT_FALSE(g_writes.empty());
  EXPECT_EQ(g_writes.front(), (std::pair<uint16_t, uint8_t>{0x2199, 0x81}));
  EXPECT_EQ(g_writes.back(), (std::pair<uint16_t, uint8_t>{0x2197, 0x80}));
  EXPECT_EQ(g_writes.size(), 1u + 3 * 16 + 1 + 1);
  // The second byte's low bits not both set: no signal.
  bits.clear();
  for (uint8_t byte : {0x00, 0x02, 0x00})
    for (int b = 7; b >= 0; b--) bits.push_back((byte >> b) & 1 ? 0x80 : 0x00);
  bits.push_back(0x00);
  g_answers[0x2199] = bits;
  g_writes.clear();
  native_push16(0x9000);
  native_80_9FE1();
  EXPECT_EQ(g_ram[0x01], 0x02);
  EXPECT_EQ(g_writes.back(), (std::pair<uint16_t, uint8_t>{0x2199, 0x41}));
}

}  // namespace
