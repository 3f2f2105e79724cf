// The record area's check ($02:8E8E, $82:8E8E in its four decodes) and the record update after a
// race ($02:8F6F, $82:8F6F) against the interpreter on the records image's rebuilt routines, the
// area backed by the records test device; the order of their bus writes with the area unbacked,
// as the program leaves it.
#include <array>
#include <set>

#include "block_cycles.h"
#include "gen_entries.h"
#include "records_rig.h"
#include "runtime/bus.h"
#include "support/test_paths.h"

namespace {
// The $82:9020 table as the image holds it: one byte per value of ($7F:FFF3 AND 7).
constexpr uint8_t kTable[8] = {0x00, 0x20, 0x20, 0x20, 0x20, 0x10, 0x10, 0x10};
constexpr uint8_t kStamp[4] = {0x12, 0x34, 0x56, 0x02};  // $7F:FFF0-$FFF3
constexpr uint8_t kFFF9 = 0x42;

void stamp_ram(uint8_t fff3) {
  for (int i = 0; i < 4; ++i) g_ram[0x1FFF0 + i] = kStamp[i];
  g_ram[0x1FFF3] = fff3;
  g_ram[0x1FFF9] = kFFF9;
}

struct Check : Records {
  // An area of made-up bytes whose header page holds the image's title, the version byte $01
  // and the stamp word.
  std::vector<uint8_t> matching() {
    std::vector<uint8_t> p(sizeof area.bytes);
    for (size_t i = 0; i < p.size(); ++i) p[i] = (uint8_t)(i * 7 + 3);
    for (int i = 0; i < 16; ++i) p[area_at(0x115700 + i)] = title(i);
    p[area_at(0x115716)] = 0x01;
    p[area_at(0x115710)] = kStamp[0];
    p[area_at(0x115711)] = kStamp[1];
    return p;
  }
  Call check(const std::string& what, uint32_t key, uint8_t m, uint8_t x, uint8_t fff3 = 0x02, uint16_t a = 0x3344) {
    return {what, key, true, m, x, a, 0x0055, 0x0077, 0, 0x82, [fff3] { stamp_ram(fff3); }};
  }
  // Only the stamp fields, $5718 + X and the checksum pair may differ from `before`.
  void expect_fields_only(const std::vector<uint8_t>& before, uint8_t fff3, const std::string& what) {
    std::set<int> allowed;
    for (uint32_t a = 0x115710; a <= 0x115717; ++a) allowed.insert(area_at(a));
    allowed.insert(area_at(0x115718 + (fff3 & 7)));
    for (uint32_t a = 0x105002; a <= 0x105005; ++a) allowed.insert(area_at(a));
    for (size_t i = 0; i < before.size(); ++i)
      if (!allowed.count((int)i)) ASSERT_EQ(area.bytes[i], before[i]) << what << ": offset " << i;
    expect_fields(fff3, what);
  }
  void expect_fields(uint8_t fff3, const std::string& what) {
    const uint8_t want[8] = {kStamp[0], kStamp[1], kStamp[2], fff3, kFFF9, 0x00, 0x01, 0x00};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(area.at(0x115710 + i), want[i]) << what << ": $11:57" << std::hex << 0x10 + i;
    EXPECT_EQ(area.at(0x115718 + (fff3 & 7)), kTable[fff3 & 7]) << what;
  }
  // A page set up afresh: title, fields, table byte, default times, the rest zero.
  void expect_fresh(uint8_t fff3, const std::string& what) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(area.at(0x115700 + i), title(i)) << what << " title " << i;
    expect_fields(fff3, what);
    for (int i = 0; i < 8; ++i)
      if (i != (fff3 & 7)) EXPECT_EQ(area.at(0x115718 + i), 0) << what;
    const uint8_t times[15] = {4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 0x10, 0, 0};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(area.at(0x115720 + i), times[i]) << what << " time byte " << i;
    for (uint32_t a = 0x11572F; a <= 0x1157FF; ++a) ASSERT_EQ(area.at(a), 0) << what << std::hex << " $" << a;
  }
  // The checksum pair against the sum worked here.
  void expect_sum(const std::string& what) {
    uint32_t sum = 0;
    for (size_t i = 0; i < sizeof area.bytes; ++i) sum += (i >= 2 && i < 4) ? 0xFF : (i >= 4 && i < 6) ? 0 : area.bytes[i];
    EXPECT_EQ(area.at(0x105004) | area.at(0x105005) << 8, (uint16_t)sum) << what;
    EXPECT_EQ(area.at(0x105002) | area.at(0x105003) << 8, (uint16_t)~sum) << what;
  }
};

struct Decode {
  const char* name;
  uint32_t key;
  uint8_t m, x;
  RecompFunc body;
};
const Decode kM1X1[] = {{"$02 M1X1", 0x028E8E, 1, 1, sub_828E8E_M1X1}, {"$82 M1X1", 0x828E8E, 1, 1, bank_82_8E8E_M1X1}};

TEST_F(Check, AMatchingPageHasOnlyItsFieldsWritten) {
  for (const Decode& d : kM1X1) {
    const std::vector<uint8_t> before = matching();
    const RoadEnd e = both_area(check(d.name, d.key, d.m, d.x), d.body, before);
    expect_fields_only(before, 0x02, d.name);
    expect_sum(d.name);
    EXPECT_EQ(e.flags[6], 1) << d.name;
    EXPECT_EQ(e.flags[7], 1) << d.name;
    EXPECT_EQ(e.db, 0x82) << d.name;
    // $7F:FFF3 = $0D: entry 5 of the data bank's table to $11:571D.
    both_area(check(std::string(d.name) + " $0D", d.key, d.m, d.x, 0x0D), d.body, before);
    expect_fields_only(before, 0x0D, std::string(d.name) + " $0D");
    EXPECT_EQ(area.at(0x11571D), 0x10) << d.name;
  }
}

TEST_F(Check, ADifferenceSetsThePageUpAfresh) {
  struct Spoil {
    const char* what;
    uint32_t at;
  };
  // The last title byte (the first compared), the version byte, the stamp's high byte (found by
  // the 16-bit compare, which enters $8EB3 with a 16-bit accumulator).
  for (const Spoil s : {Spoil{"title $570F", 0x11570F}, Spoil{"version", 0x115716}, Spoil{"stamp", 0x115711}}) {
    for (const Decode& d : kM1X1) {
      const std::string what = std::string(d.name) + " " + s.what;
      std::vector<uint8_t> before = matching();
      before[area_at(s.at)] ^= 0x80;
      both_area(check(what, d.key, d.m, d.x), d.body, before);
      expect_fresh(0x02, what);
      expect_sum(what);
      for (uint32_t i = 6; i < sizeof area.bytes; ++i)
        if (i < (uint32_t)area_at(0x115700) || i > (uint32_t)area_at(0x1157FF)) ASSERT_EQ(area.bytes[i], before[i]) << what;
    }
  }
}

TEST_F(Check, TheOtherDecodesCompareWordsOrEnterAtTheCompare) {
  const Decode kOthers[] = {{"M0X1", 0x828E8E, 0, 1, bank_82_8E8E_M0X1},
                            {"M1X0", 0x828E8E, 1, 0, bank_82_8E8E_M1X0},
                            {"M0X0", 0x828E8E, 0, 0, bank_82_8E8E_M0X0}};
  for (const Decode& d : kOthers) {
    // A page whose title words all match (the byte after the title is $11:5710's), then one whose
    // stamp differs, then one whose version byte's neighbour differs.
    std::vector<uint8_t> words = matching();
    words[area_at(0x115710)] = rom[0x7FD0];
    words[area_at(0x115717)] = 0x00;
    const std::string w = std::string(d.name) + " words";
    both_area(check(w, d.key, d.m, d.x), d.body, words);
    expect_sum(w);
    std::vector<uint8_t> spoilt = words;
    spoilt[area_at(0x115717)] = 0x99;
    both_area(check(std::string(d.name) + " version word", d.key, d.m, d.x), d.body, spoilt);
    expect_fresh(0x02, std::string(d.name) + " version word");
  }
  // M1X0 entered with the X flag byte 0: X = $BF0F, so A's low byte meets $12:160F once. Equal:
  // X falls to $BF0E, negative, and the version and stamp are compared (a spoilt title goes
  // unseen); unequal: the page is set up afresh.
  for (bool equal : {true, false}) {
    std::vector<uint8_t> page = matching();
    page[area_at(0x11570F)] ^= 0x80;
    const std::string what = equal ? "M1X0 $12:160F equal" : "M1X0 $12:160F unequal";
    // $12:160F lies in the work RAM's low mirror.
    Call c = check(what, 0x828E8E, 1, 0, 0x02, equal ? 0x005A : 0x005B);
    c.setup = [] {
      stamp_ram(0x02);
      g_ram[0x160F] = 0x5A;
    };
    both_area(c, bank_82_8E8E_M1X0, page);
    if (equal) {
      EXPECT_EQ(area.at(0x11570F), page[area_at(0x11570F)]) << what;
      expect_fields(0x02, what);
    } else {
      expect_fresh(0x02, what);
    }
  }
}

TEST_F(Check, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  // The deadline swept over the compares and the set-up (the checksum's loop has its own sweep).
  std::vector<uint8_t> spoilt = matching();
  spoilt[area_at(0x115716)] ^= 1;
  std::set<uint32_t> seen;
  for (const Decode& d : {kM1X1[1], Decode{"M0X0", 0x828E8E, 0, 0, bank_82_8E8E_M0X0}}) {
    for (const std::vector<uint8_t>* p : {&spoilt}) {
      Call c = check(d.name, d.key, d.m, d.x);
      const auto setup = c.setup;
      c.setup = [this, setup, p] {
        std::memcpy(area.bytes, p->data(), sizeof area.bytes);
        setup();
      };
      // The compares and the start of the clearing, then the end of the set-up and the call.
      for (uint32_t y : sweep(this, c, 8 * 3, 1, 8 * 400)) seen.insert(y & 0xFFFF);
      for (uint32_t y : sweep(this, c, 8 * 3, 8 * 1650, 8 * 2400)) seen.insert(y & 0xFFFF);
    }
  }
  EXPECT_EQ(seen, (std::set<uint32_t>{0x8E8E, 0x8E90, 0x8E94, 0x8E9A, 0x8E9D, 0x8EB3, 0x8EB5, 0x8EBB, 0x8EC3, 0x8EC7,
                                      0x8ED3, 0x8EED, 0x8F27, 0x8F3A}));
  // The matching page's way: $8EA7 and on to $8EED, then the checksum's last block and $8F24.
  seen.clear();
  const std::vector<uint8_t> kept = matching();
  Call c = check("M1X1 kept", 0x828E8E, 1, 1);
  c.setup = [this, kept] {
    std::memcpy(area.bytes, kept.data(), sizeof area.bytes);
    stamp_ram(0x02);
  };
  for (uint32_t y : sweep(this, c, 8 * 3, 1, 8 * 400)) seen.insert(y & 0xFFFF);
  const RoadEntry k = entry(c);
  run(k, true);
  for (uint32_t y : sweep(this, c, 8 * 4, end_clock - 8 * 60, end_clock)) seen.insert(y & 0xFFFF);
  for (uint32_t h : {0x8E9D, 0x8EA7, 0x8EED, 0x8F61, 0x8F24}) EXPECT_TRUE(seen.count(h)) << std::hex << h;
}

// ---- the update after a race ----

struct Race {
  std::array<uint8_t, 3> time;     // $084D-$084F
  std::array<uint8_t, 3> best;     // $11:572C
  std::array<uint8_t, 5> result;   // $0CE5
  std::array<uint8_t, 5> record;   // $11:5730
  bool new_best, new_record;
};

struct Update : Check {
  Call update(const std::string& what, uint32_t key, const Race& r) {
    return {what, key, true, 1, 1, 0x1234, 0x0056, 0x0078, 0, 0x00, [r] {
              stamp_ram(0x0D);
              for (int i = 0; i < 3; ++i) g_ram[0x084D + i] = r.time[i];
              for (int i = 0; i < 12; ++i) g_ram[0x083D + i] = (uint8_t)(0x21 + i);
              for (int i = 0; i < 5; ++i) g_ram[0x0CE5 + i] = r.result[i];
              g_ram[0x085C] = 0xA5;
              g_ram[0x085D] = 0xA5;
            }};
  }
  std::vector<uint8_t> page(const Race& r) {
    std::vector<uint8_t> p = matching();
    for (int i = 0; i < 3; ++i) p[area_at(0x11572C + i)] = r.best[i];
    for (int i = 0; i < 5; ++i) p[area_at(0x115730 + i)] = r.record[i];
    return p;
  }
};

TEST_F(Update, TheTimeAndTheResultAreFiledWhenBetter) {
  using T = std::array<uint8_t, 3>;
  using F = std::array<uint8_t, 5>;
  const F r0{0, 0, 0x12, 0x34, 0x56}, r1{0, 0, 0x12, 0x34, 0x57};
  const Race kRaces[] = {
      {T{5, 0, 0}, T{5, 0, 0}, r0, r0, false, false},           // equal time, equal result
      {T{5, 0, 0}, T{5, 0, 1}, r0, r0, true, false},            // smaller in the last byte
      {T{6, 0, 0}, T{5, 0x59, 0x99}, r0, r0, false, false},     // larger first byte
      {T{4, 0x59, 0x99}, T{5, 0, 0}, r1, r0, true, true},       // both at once
      {T{5, 0, 2}, T{5, 0, 1}, r1, r0, false, true},            // result larger in the last byte
      {T{5, 0, 0}, T{5, 1, 0}, r0, r1, true, false},            // result smaller in the last byte
  };
  for (const Decode& d : {Decode{"$02", 0x028F6F, 1, 1, sub_828F6F_M1X1}, Decode{"$82", 0x828F6F, 1, 1, bank_82_8F6F_M1X1}}) {
    int n = 0;
    for (const Race& r : kRaces) {
      const std::string what = std::string(d.name) + " race " + std::to_string(n++);
      const std::vector<uint8_t> before = page(r);
      const RoadEnd e = both_area(update(what, d.key, r), d.body, before);
      EXPECT_EQ(e.ram[0x085C], r.new_best ? 1 : 0) << what;
      EXPECT_EQ(e.ram[0x085D], r.new_record ? 1 : 0) << what;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(area.at(0x11572C + i), (r.new_best ? r.time : r.best)[i]) << what;
      for (int i = 0; i < 12; ++i) EXPECT_EQ(area.at(0x115720 + i), r.new_best ? 0x21 + i : before[area_at(0x115720 + i)]) << what;
      for (int i = 0; i < 5; ++i) EXPECT_EQ(area.at(0x115730 + i), (r.new_record ? r.result : r.record)[i]) << what;
      // The stamp bytes, the version byte last at $11:5716, $5713-$5715 and $5717 untouched.
      EXPECT_EQ(area.at(0x115710), kStamp[0]) << what;
      EXPECT_EQ(area.at(0x115711), kStamp[1]) << what;
      EXPECT_EQ(area.at(0x115712), kStamp[2]) << what;
      EXPECT_EQ(area.at(0x115716), 0x01) << what;
      for (uint32_t a : {0x115713u, 0x115714u, 0x115715u, 0x115717u}) EXPECT_EQ(area.at(a), before[area_at(a)]) << what;
      EXPECT_EQ(area.at(0x11571D), 0x10) << what << ": $82:9025";
      expect_sum(what);
      EXPECT_EQ(e.db, 0x00) << what << ": the caller's data bank back";
      EXPECT_EQ(e.flags[6], 1) << what;
      EXPECT_EQ(e.flags[7], 1) << what;
    }
  }
}

TEST_F(Update, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  using T = std::array<uint8_t, 3>;
  using F = std::array<uint8_t, 5>;
  const F r0{0, 0, 0x12, 0x34, 0x56}, r1{0, 0, 0x12, 0x34, 0x57};
  std::set<uint32_t> seen;
  // Four races that between them pass every block: the second byte deciding a new best, or none;
  // all three equal with all five result bytes equal; the first byte deciding a new best with a
  // result larger in its first byte.
  const Race kRaces[] = {{T{5, 0, 0}, T{5, 1, 0}, r0, r1, true, false},
                         {T{5, 2, 0}, T{5, 1, 0}, r1, r0, false, true},
                         {T{5, 0, 0}, T{5, 0, 0}, r0, r0, false, false},
                         {T{4, 0, 0}, T{5, 0, 0}, F{1, 0, 0, 0, 0}, r0, true, true}};
  for (const Race& r : kRaces) {
    Call c = update("sweep", 0x828F6F, r);
    const auto setup = c.setup;
    const std::vector<uint8_t> p = page(r);
    c.setup = [this, setup, p] {
      std::memcpy(area.bytes, p.data(), sizeof area.bytes);
      setup();
    };
    // Bank $82 runs at 6 master clocks a cycle: a deadline every 2 cycles over the first 300.
    for (uint32_t y : sweep(this, c, 6 * 2, 1, 6 * 300)) seen.insert(y & 0xFFFF);
  }
  for (uint32_t h : {0x8F6F, 0x8F83, 0x8F85, 0x8F87, 0x8F90, 0x8F92, 0x8F94, 0x8F9D, 0x8FB7, 0x8FC1, 0x8FC3, 0x8FCC,
                     0x8FCE, 0x8FD3, 0x8FD5, 0x8FD7, 0x8FE1, 0x8FE4})
    EXPECT_TRUE(seen.count(h)) << std::hex << h;
}

// ---- the area unbacked, as the program leaves it: the bodies' writes in order ----

struct Write {
  uint8_t bank;
  uint16_t addr;
  bool operator==(const Write&) const = default;
};
std::vector<Write> g_writes;

struct Unbacked : RoadFixture {
  static uint8_t read(void*, uint8_t, uint16_t, uint8_t open_bus) { return open_bus; }
  static void write(void*, uint8_t bank, uint16_t addr, uint8_t) {
    if ((bank & 0x7F) >= 0x10 && (bank & 0x7F) <= 0x12 && addr >= 0x5000 && addr < 0x6000) g_writes.push_back({bank, addr});
  }
  BusWindowDevice device{read, write, nullptr};
  Unbacked() {
    image = "vortle_records";
    bus_install_window_device(&device);
  }
  ~Unbacked() override { bus_install_window_device(nullptr); }
};

void word_writes(std::vector<Write>* w, uint32_t addr24) {
  w->push_back({(uint8_t)(addr24 >> 16), (uint16_t)addr24});
  w->push_back({(uint8_t)(addr24 >> 16), (uint16_t)(addr24 + 1)});
}

TEST_F(Unbacked, TheCheckRebuildsThePageOnEveryCall) {
  // Each title read of the page gives back the byte just read from $00:FFC0 + X: all sixteen
  // equal; the version byte reads the title's first byte, not $01: set up afresh, every call.
  std::vector<Write> want;
  for (int x = 0xFE; x >= 0; x -= 2) word_writes(&want, 0x115700 + x);
  for (int x = 0x0E; x >= 0; x -= 2) word_writes(&want, 0x115700 + x);
  for (uint32_t a : {0x115720u, 0x115723u, 0x115726u, 0x115729u, 0x11572Cu}) word_writes(&want, a);
  for (uint32_t a : {0x115710u, 0x115712u, 0x115714u, 0x115716u}) word_writes(&want, a);
  want.push_back({0x11, 0x571A});
  word_writes(&want, 0x105004);
  word_writes(&want, 0x105002);
  word_writes(&want, 0x105004);
  word_writes(&want, 0x105002);
  for (int call = 0; call < 2; ++call) {
    g_writes.clear();
    Call c{"unbacked check", 0x828E8E, true, 1, 1, 0, 0, 0, 0, 0x82, [] { stamp_ram(0x02); }};
    const RoadEnd e = run(entry(c), true);
    EXPECT_TRUE(e.done);
    EXPECT_TRUE(road_body_run(0x828E8E) == bank_82_8E8E_M1X1);
    ASSERT_EQ(g_writes.size(), want.size()) << call;
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_TRUE(g_writes[i] == want[i]) << call << " write " << i << std::hex << ": $" << (int)g_writes[i].bank << ":"
                                          << g_writes[i].addr;
  }
}

TEST_F(Unbacked, TheUpdateWritesTheVersionByteTwice) {
  std::vector<Write> want;
  for (uint16_t a : {0x5710, 0x5711, 0x5712, 0x5716, 0x5716, 0x571D}) want.push_back({0x11, a});
  word_writes(&want, 0x105004);
  word_writes(&want, 0x105002);
  word_writes(&want, 0x105004);
  word_writes(&want, 0x105002);
  g_writes.clear();
  // Each byte of the best time reads back, as the open-bus byte, the race-time byte just read:
  // no new best. A result of zeros is never larger than what the record reads.
  Call c{"unbacked update", 0x828F6F, true, 1, 1, 0, 0, 0, 0, 0x00, [] {
           stamp_ram(0x0D);
           g_ram[0x084D] = 0x05;
           g_ram[0x084E] = 0x10;
           g_ram[0x084F] = 0x20;
           for (int i = 0; i < 5; ++i) g_ram[0x0CE5 + i] = 0x00;
         }};
  const RoadEnd e = run(entry(c), true);
  EXPECT_TRUE(e.done);
  EXPECT_TRUE(road_body_run(0x828F6F) == bank_82_8F6F_M1X1);
  ASSERT_EQ(g_writes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(g_writes[i] == want[i]) << "write " << i;
}

// Every block's charge against the assembled routines decoded with the shared tables, at the
// widths each decode holds there.
TEST(RecordsBlockCycles, TheCheckTheUpdateAndTheSteps) {
  const std::vector<uint8_t> rom = test_read_file(test_cart_path("vortle_records"));
  ASSERT_EQ(rom.size(), 0x100000u);
  const ChargedBlock blocks[] = {
      {"check $8E8E", 0x828E8E, 0x828E90, 1, 1, 2},
      {"check $8E90", 0x828E90, 0x828E9A, 1, 1, 12},
      {"check $8E9A", 0x828E9A, 0x828E9D, 1, 1, 4},
      {"check $8E9D", 0x828E9D, 0x828EA7, 1, 1, 12},
      {"check $8EA7", 0x828EA7, 0x828EB3, 1, 1, 17},
      {"check $8EB3 8-bit A", 0x828EB3, 0x828EB5, 1, 1, 3},
      {"check $8EB3 16-bit A", 0x828EB3, 0x828EB5, 0, 1, 3},
      {"check $8EB5", 0x828EB5, 0x828EBB, 0, 0, 6},
      {"check $8EBB", 0x828EBB, 0x828EC3, 0, 0, 12},
      {"check $8EC3", 0x828EC3, 0x828EC7, 0, 0, 5},
      {"check $8EC7", 0x828EC7, 0x828ED3, 0, 1, 18},
      {"check $8ED3", 0x828ED3, 0x828EED, 0, 1, 36},
      {"check $8EED", 0x828EED, 0x828F24, 0, 1, 80},
      {"check $8F24", 0x828F24, 0x828F27, 1, 1, 9},
      {"check $8E90 M0X1", 0x828E90, 0x828E9A, 0, 1, 14},
      {"check $8E9D M0X1", 0x828E9D, 0x828EA7, 0, 1, 14},
      {"check $8EB3 M0X1", 0x828EB3, 0x828EBB, 0, 1, 9},
      {"check $8E8E M1X0", 0x828E8E, 0x828E94, 1, 0, 6},
      {"check $8E94 M1X0", 0x828E94, 0x828E9A, 1, 0, 7},
      {"check $8E9A M1X0", 0x828E9A, 0x828E9D, 1, 0, 4},
      {"check $8E90 M1X0", 0x828E90, 0x828E94, 1, 0, 5},
      {"check $8E9D M1X0", 0x828E9D, 0x828EA7, 1, 0, 12},
      {"check $8EA7 M1X0", 0x828EA7, 0x828EB3, 1, 0, 17},
      {"check $8EED M1X0", 0x828EED, 0x828F24, 0, 0, 81},
      {"check $8EB3 M1X0", 0x828EB3, 0x828EB5, 1, 0, 3},
      {"check $8ED3 M1X0", 0x828ED3, 0x828F24, 0, 1, 116},
      {"check $8E8E M0X0", 0x828E8E, 0x828E94, 0, 0, 6},
      {"check $8E94 M0X0", 0x828E94, 0x828E9A, 0, 0, 8},
      {"check $8E90 M0X0", 0x828E90, 0x828E94, 0, 0, 6},
      {"check $8E9D M0X0", 0x828E9D, 0x828EA7, 0, 0, 14},
      {"check $8EB3 M0X0", 0x828EB3, 0x828EBB, 0, 0, 9},
      {"update $8F6F", 0x828F6F, 0x828F83, 1, 1, 31},
      {"update $8F83", 0x828F83, 0x828F85, 1, 1, 2},
      {"update $8F85", 0x828F85, 0x828F87, 1, 1, 3},
      {"update $8F87", 0x828F87, 0x828F90, 1, 1, 11},
      {"update $8F90", 0x828F90, 0x828F92, 1, 1, 2},
      {"update $8F92", 0x828F92, 0x828F94, 1, 1, 3},
      {"update $8F94", 0x828F94, 0x828F9D, 1, 1, 11},
      {"update $8F9D", 0x828F9D, 0x828FB7, 1, 1, 35},
      {"update $8FB7", 0x828FB7, 0x828FC1, 1, 1, 13},
      {"update $8FC1", 0x828FC1, 0x828FC3, 1, 1, 2},
      {"update $8FC3", 0x828FC3, 0x828FCC, 1, 1, 11},
      {"update $8FCC", 0x828FCC, 0x828FCE, 1, 1, 2},
      {"update $8FCE", 0x828FCE, 0x828FD3, 1, 1, 6},
      {"update $8FD3", 0x828FD3, 0x828FD5, 1, 1, 3},
      {"update $8FD5", 0x828FD5, 0x828FD7, 1, 1, 2},
      {"update $8FD7", 0x828FD7, 0x828FE1, 1, 1, 13},
      {"update $8FE1", 0x828FE1, 0x828FE4, 1, 1, 6},
      {"update $8FE4", 0x828FE4, 0x82901E, 1, 1, 76},
      {"update $901E", 0x82901E, 0x829020, 1, 1, 10},
      {"mode $12 set-up $9DDA", 0x809DDA, 0x809DE3, 1, 1, 14},
      {"mode $12 set-up $9DE3", 0x809DE3, 0x809E37, 1, 1, 110},
      {"mode $12 set-up $9E37", 0x809E37, 0x809E40, 1, 1, 13},
      {"mode $12 set-up $9E40", 0x809E40, 0x809E5E, 1, 1, 43},
  };
  expect_block_charges(rom, blocks);
}
}  // namespace
