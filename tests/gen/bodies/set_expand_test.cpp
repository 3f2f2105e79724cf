// The graphics set expansion ($82:8BD8, $82:8BFE and their twins $02:8BD8, $02:8BFE) against the
// interpreter on the image's rebuilt routine, entered by a JSR with 8-bit registers and DB $82.
// The image's set table points into work RAM (set 0 at $7F:8000, set 1 at $7E:FFF0, set 2 at
// $7F:A000, offset $0303 at $7F:C000), where each case writes its stream.
//
// The streams come from the stream format written out here a second time, independently of the
// routine: a decoder that says what a stream must give, and an encoder that turns a buffer into
// a stream with every kind of run.
#include <algorithm>
#include <random>
#include <set>

#include "road_fixture.h"

namespace {
using Bytes = std::vector<uint8_t>;

// ---- the stream format ----

// Expands `s` over `out` (which holds what the output area held before). Gives the number of
// bytes written and sets `end` to the index of the end mark in `s`.
size_t oracle_expand(const Bytes& s, Bytes& out, size_t* end) {
  size_t i = 0, n = 0;
  while (s.at(i) != 0xFF) {
    const uint8_t h = s[i++];
    int kind;
    size_t len;
    if (h < 0xE0) {
      kind = h >> 5;
      len = (h & 0x1F) + 1u;
    } else {
      kind = (h >> 2) & 7;
      len = ((size_t)(h & 3) << 8 | s.at(i++)) + 1;
    }
    if (out.size() < n + len) out.resize(n + len);
    if (kind == 0) {
      for (size_t j = 0; j < len; ++j) out[n++] = s.at(i++);
    } else if (kind == 1) {
      const uint8_t v = s.at(i++);
      for (size_t j = 0; j < len; ++j) out[n++] = v;
    } else if (kind == 2) {
      const uint8_t v = s.at(i), w = s.at(i + 1);
      i += 2;
      for (size_t j = 0; j < len; ++j) out[n++] = j & 1 ? w : v;
    } else if (kind == 3) {
      const uint8_t v = s.at(i++);
      for (size_t j = 0; j < len; ++j) out[n++] = (uint8_t)(v + j);
    } else {
      size_t from = (size_t)s.at(i) << 8 | s.at(i + 1);
      i += 2;
      for (size_t j = 0; j < len; ++j) {
        if (out.size() <= from) out.resize(from + 1);
        out[n++] = out[from++];
      }
    }
  }
  *end = i;
  return n;
}

// A header for `kind` (0-7) and length 1-1,024, short where it fits.
void put_header(Bytes& s, int kind, size_t len, bool long_form = false) {
  if (len <= 32 && kind < 7 && !long_form) {
    s.push_back((uint8_t)(kind << 5 | (len - 1)));
  } else {
    s.push_back((uint8_t)(0xE0 | kind << 2 | (len - 1) >> 8));
    s.push_back((uint8_t)(len - 1));
  }
}

// Greedy: at each position the longest of a fill, an alternation, a rising run or a copy from
// earlier output (at least 3 bytes), else literal bytes up to the next such run.
Bytes encode(const Bytes& buf, std::mt19937& rng) {
  Bytes s;
  size_t i = 0, lit = 0;
  auto flush = [&](size_t upto) {
    while (lit < upto) {
      const size_t n = std::min<size_t>(upto - lit, 1024);
      put_header(s, 0, n);
      s.insert(s.end(), buf.begin() + (long)lit, buf.begin() + (long)(lit + n));
      lit += n;
    }
  };
  while (i < buf.size()) {
    const size_t room = std::min<size_t>(buf.size() - i, 1024);
    size_t best = 0;
    int kind = 0;
    size_t from = 0;
    size_t n = 1;
    while (n < room && buf[i + n] == buf[i]) n++;
    if (n > best) best = n, kind = 1;
    n = 2;
    while (i + 1 < buf.size() && n < room && buf[i + n] == buf[i + (n & 1)]) n++;
    if (i + 1 < buf.size() && n > best) best = n, kind = 2;
    n = 1;
    while (n < room && buf[i + n] == (uint8_t)(buf[i] + n)) n++;
    if (n > best) best = n, kind = 3;
    for (size_t p = 0; p < i; ++p) {
      n = 0;
      while (n < room && buf[p + n] == buf[i + n]) n++;
      if (n > best) best = n, kind = 4, from = p;
    }
    if (best < 3) {
      i++;
      continue;
    }
    flush(i);
    // Copies take one of their four header kinds at random; long forms now and then.
    const int k = kind == 4 ? 4 + (int)(rng() % 4) : kind;
    put_header(s, k, best, rng() % 4 == 0);
    if (kind == 1 || kind == 3) s.push_back(buf[i]);
    if (kind == 2) s.push_back(buf[i]), s.push_back(buf[i + 1]);
    if (kind == 4) s.push_back((uint8_t)(from >> 8)), s.push_back((uint8_t)from);
    i += best;
    lit = i;
  }
  flush(buf.size());
  s.push_back(0xFF);
  return s;
}

// A buffer of random pieces: noise, fills, alternations, rising runs and repeats of earlier
// bytes, some longer than a short header holds.
Bytes random_buffer(std::mt19937& rng) {
  Bytes b;
  const size_t want = 16 + rng() % 600;
  while (b.size() < want) {
    const size_t n = 1 + (rng() % 8 == 0 ? rng() % 100 : rng() % 20);
    switch (rng() % 5) {
      case 0:
        for (size_t j = 0; j < n; ++j) b.push_back((uint8_t)rng());
        break;
      case 1: {
        const uint8_t v = (uint8_t)rng();
        b.insert(b.end(), n, v);
        break;
      }
      case 2: {
        const uint8_t v = (uint8_t)rng(), w = (uint8_t)rng();
        for (size_t j = 0; j < n; ++j) b.push_back(j & 1 ? w : v);
        break;
      }
      case 3: {
        const uint8_t v = (uint8_t)rng();
        for (size_t j = 0; j < n; ++j) b.push_back((uint8_t)(v + j));
        break;
      }
      default:
        if (b.empty()) break;
        for (size_t j = 0, p = rng() % b.size(); j < n; ++j) b.push_back(b[p + j]);
    }
  }
  return b;
}

// ---- the runs ----

// Where the image's table sends each set.
uint32_t set_address(int set) {
  switch (set) {
    case 0: return 0x7F8000;
    case 1: return 0x7EFFF0;
    case 2: return 0x7FA000;
    default: return 0x7FC000;  // offset $0303
  }
}
// Work RAM index of a stream byte: an address past $FFFF of its bank goes on at the next bank's
// $8000.
uint32_t stream_ram(uint32_t addr, size_t i) {
  uint32_t bank = addr >> 16, off = addr & 0xFFFF;
  for (size_t j = 0; j < i; ++j)
    if (++off == 0x10000) off = 0x8000, bank++;
  return (bank - 0x7E) << 16 | off;
}

struct Case {
  std::string what;
  Bytes stream;
  int table_set = 0;  // where the stream lies
  uint16_t set = 0;   // what the caller hands over
  uint16_t d = 0;
};

RoadEntry entry(uint32_t routine, const Case& c) {
  RoadEntry e{c.what, routine, 1, 1, c.set, 0x34, 0x56, c.d, 0x82, 1, nullptr};
  const Case copy = c;
  e.setup = [copy](SnesConsole*) {
    g_ram[copy.d] = (uint8_t)copy.set;
    g_ram[(uint16_t)(copy.d + 1)] = (uint8_t)(copy.set >> 8);
    const uint32_t at = set_address(copy.table_set);
    for (size_t i = 0; i < copy.stream.size(); ++i) g_ram[stream_ram(at, i)] = copy.stream[i];
  };
  return e;
}

constexpr uint32_t kEntries[4] = {0x828BFE, 0x028BFE, 0x828BD8, 0x028BD8};

// The output area of a routine: $7E:4000 or $00:1C00 in work RAM.
uint32_t out_base(uint32_t routine) { return (routine & 0xFFFF) == 0x8BFE ? 0x4000 : 0x1C00; }

Bytes literal(size_t n, uint8_t first) {
  Bytes b;
  put_header(b, 0, n);
  for (size_t i = 0; i < n; ++i) b.push_back((uint8_t)(first + 3 * i));
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes s;
  for (const Bytes& p : parts) s.insert(s.end(), p.begin(), p.end());
  return s;
}

const std::vector<Case>& format_cases() {
  static const std::vector<Case> cases = {
      {"only the end mark", {0xFF}},
      {"$00: one literal byte", {0x00, 0x11, 0xFF}},
      {"$1F: 32 literal bytes", cat({literal(32, 0x20), {0xFF}})},
      {"$E0 $05: 6 literal bytes", {0xE0, 0x05, 1, 2, 3, 4, 5, 6, 0xFF}},
      {"$E3 $FF: 1,024 literal bytes", cat({literal(1024, 0x07), {0xFF}})},
      {"$E4 $00: a fill of one", {0xE4, 0x00, 0x9C, 0xFF}},
      {"$23 $AA", {0x23, 0xAA, 0xFF}},
      {"$42 $12 $34", {0x42, 0x12, 0x34, 0xFF}},
      {"$63 $FE", {0x63, 0xFE, 0xFF}},
      {"$FC $00 $00 $00: a copy from 0 of what the area held", {0xFC, 0x00, 0x00, 0x00, 0xFF}},
      {"$82 $00 $00 after x, y", {0x01, 0x5D, 0xC3, 0x82, 0x00, 0x00, 0xFF}},
      {"every kind, long forms too", {0x03, 9, 8, 7, 6, 0xE4, 0x27, 0x44, 0xE8, 0x02, 0x55, 0x66, 0xEC, 0x10, 0xFA,
                                      0xF0, 0x05, 0x00, 0x02, 0xA7, 0x00, 0x05, 0xC2, 0x00, 0x30, 0xFF}},
  };
  return cases;
}
}  // namespace

namespace {
using SetExpand = RoadFixture;

// The expected end of one run of `routine` with the stream of `c`, on top of `before` (the run's
// work RAM with nothing expanded).
void expect_expanded(const RoadEnd& got, const RoadEnd& before, uint32_t routine, const Case& c) {
  Bytes out(before.ram.begin() + out_base(routine), before.ram.begin() + out_base(routine) + 0x2000);
  size_t end = 0;
  const size_t n = oracle_expand(c.stream, out, &end);
  for (size_t i = 0; i < n; ++i)
    ASSERT_EQ(got.ram[out_base(routine) + i], out[i]) << c.what << ": output byte " << i;
  // Nothing past the output.
  EXPECT_EQ(got.ram[out_base(routine) + n], before.ram[out_base(routine) + n]) << c.what;
  EXPECT_EQ(got.y, n & 0xFF) << c.what;
  EXPECT_EQ(got.flags[6], 1) << c.what;
  EXPECT_EQ(got.flags[7], 1) << c.what;
  // The source pointer on the end mark.
  const uint32_t at = stream_ram(set_address(c.table_set), end);
  const uint32_t ptr = (uint32_t)got.ram[c.d + 10] << 16 | got.ram[c.d + 9] << 8 | got.ram[c.d + 8];
  EXPECT_EQ(ptr, ((at >> 16) + 0x7E) << 16 | (at & 0xFFFF)) << c.what;
  // The output base left at $00-$02.
  const uint32_t base = (uint32_t)got.ram[c.d + 2] << 16 | got.ram[c.d + 1] << 8 | got.ram[c.d];
  EXPECT_EQ(base, (routine & 0xFFFF) == 0x8BFE ? 0x7E4000u : 0x001C00u) << c.what;
}

TEST_F(SetExpand, EachRunKindEndsAsInTheInterpreter) {
  for (uint32_t routine : kEntries) {
    Case empty{"empty", {0xFF}};
    const RoadEnd before = run(entry(routine, empty), false);
    for (const Case& c : format_cases()) {
      // The palette buffer holds 512 bytes; the stack and the caller lie beyond it.
      Bytes scratch;
      size_t end = 0;
      if ((routine & 0xFFFF) == 0x8BD8 && oracle_expand(c.stream, scratch, &end) > 0x200) continue;
      const std::string what = c.what + " through " + std::to_string(routine);
      const RoadEnd interp = run(entry(routine, c), false);
      const RoadEnd body = run(entry(routine, c), true);
      EXPECT_EQ(road_bodies_entered(routine), 1) << what << ": the body did not run";
      road_expect_same(interp, body, what);
      expect_expanded(body, before, routine, c);
      if (HasFailure()) return;
    }
  }
}

// Hand-worked outputs of the format's own examples.
TEST_F(SetExpand, TheFormatsExamplesGiveTheirBytes) {
  const auto& cs = format_cases();
  auto out = [&](int i, size_t n) {
    const RoadEnd e = run(entry(0x828BFE, cs[(size_t)i]), true);
    return Bytes(e.ram.begin() + 0x4000, e.ram.begin() + 0x4000 + (long)n);
  };
  EXPECT_EQ(out(6, 4), (Bytes{0xAA, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(out(7, 3), (Bytes{0x12, 0x34, 0x12}));
  EXPECT_EQ(out(8, 4), (Bytes{0xFE, 0xFF, 0x00, 0x01}));
  EXPECT_EQ(out(10, 5), (Bytes{0x5D, 0xC3, 0x5D, 0xC3, 0x5D}));
  EXPECT_EQ(out(5, 1), (Bytes{0x9C}));
}

// The stream read over $7E:FFFF into $7F:8000: in a header, in a literal run, and in the one-
// and two-byte reads.
TEST_F(SetExpand, ASourceRunsOnIntoTheNextBank) {
  const Case cases[] = {
      {"a long header's first byte on $FFFF", cat({literal(14, 0x40), {0xE0, 0x04, 1, 2, 3, 4, 5, 0xFF}}), 1, 1},
      {"a literal run over $FFFF", cat({literal(32, 0x50), {0xFF}}), 1, 1},
      {"a fill's value on $FFFF", cat({literal(13, 0x60), {0x21, 0x77, 0xFF}}), 1, 1},
      {"an alternation's first value on $FFFF", cat({literal(13, 0x70), {0x42, 0x88, 0x99, 0xFF}}), 1, 1},
  };
  for (uint32_t routine : {0x828BFEu, 0x028BD8u}) {
    const RoadEnd before = run(entry(routine, {"empty", {0xFF}}), false);
    for (const Case& c : cases) {
      const std::string what = c.what + " through " + std::to_string(routine);
      const RoadEnd interp = run(entry(routine, c), false);
      const RoadEnd body = run(entry(routine, c), true);
      road_expect_same(interp, body, what);
      expect_expanded(body, before, routine, c);
    }
  }
}

// The set number: $8BD8 counts only its low byte, $8BFE all 16 bits.
TEST_F(SetExpand, TheSetNumberPicksTheTableRow) {
  const Bytes s = {0x02, 0x31, 0x32, 0x33, 0xFF};
  struct Row {
    uint32_t routine;
    uint16_t set;
    int table_set;  // where the stream then lies
  };
  // $0101 through $8BD8: offset 3, set 1. Through $8BFE: offset $0303.
  for (const Row& r : {Row{0x828BD8, 0x0101, 1}, Row{0x028BD8, 0x0101, 1}, Row{0x828BFE, 0x0101, 3},
                       Row{0x028BFE, 0x0101, 3}}) {
    const Case c{"set $0101", s, r.table_set, r.set};
    const RoadEnd interp = run(entry(r.routine, c), false);
    const RoadEnd body = run(entry(r.routine, c), true);
    road_expect_same(interp, body, c.what + " through " + std::to_string(r.routine));
    EXPECT_EQ(body.ram[out_base(r.routine) + 2], 0x33) << r.routine;
    EXPECT_EQ(body.y, 3) << r.routine;
  }
  // $56 through $8BD8: offset 2, a pointer made of set 0's bank and set 1's offset, $FF:F07F, where
  // the image holds its fill $FF: an end mark at once.
  const Case c{"set $56", {0xFF}, 0, 0x56};
  const RoadEnd interp = run(entry(0x828BD8, c), false);
  const RoadEnd body = run(entry(0x828BD8, c), true);
  road_expect_same(interp, body, c.what);
  EXPECT_EQ(body.ram[0x08], 0x7F);
  EXPECT_EQ(body.ram[0x09], 0xF0);
  EXPECT_EQ(body.ram[0x0A], 0xFF);
  EXPECT_EQ(body.y, 0);
}

// One short fill of length L, its value and the end mark: 174 + 13L cycles in the routine, plus
// the one-byte read (LDA [dp] 6, LDX dp 4, INX 2, BNE taken 3, STX dp 4, RTS 6: 25). An empty
// stream costs the entry 61, the loop head 10 + 1 and the end 11. The long header that 1,024
// needs takes the BCS (1), block $8C4B (25), a second read (25) and block $8C59 (3) in place of
// block $8C3F (17): 37 more.
TEST_F(SetExpand, AFillCostsItsWorkedCycles) {
  const RoadEnd none = run(entry(0x828BFE, {"empty", {0xFF}}), true);
  for (size_t len : {1u, 32u, 1024u}) {
    Bytes s;
    put_header(s, 1, len);
    s.push_back(0x5E);
    s.push_back(0xFF);
    const Case c{"fill of " + std::to_string(len), s};
    const RoadEnd body = run(entry(0x828BFE, c), true);
    const RoadEnd interp = run(entry(0x828BFE, c), false);
    road_expect_same(interp, body, c.what);
    const uint64_t long_form = len > 32 ? 37 : 0;
    EXPECT_EQ(body.cycles - none.cycles, 174 + 13 * len + 25 + long_form - 83) << c.what;
  }
}

// Direct page off its page: every direct-page instruction one cycle more, the same on both sides.
TEST_F(SetExpand, ADirectPageOffItsPageCostsTheSameOnBothSides) {
  const Case c{"D = $0001", format_cases()[11].stream, 0, 0, 0x0001};
  for (uint32_t routine : kEntries) {
    const RoadEnd interp = run(entry(routine, c), false);
    const RoadEnd body = run(entry(routine, c), true);
    road_expect_same(interp, body, c.what + " through " + std::to_string(routine));
  }
}

TEST_F(SetExpand, RandomBuffersComeBackWhole) {
  std::mt19937 rng(0x8BFE);
  for (int round = 0; round < 200; ++round) {
    const Bytes buf = random_buffer(rng);
    const Bytes s = encode(buf, rng);
    Bytes check;
    size_t end = 0;
    ASSERT_EQ(oracle_expand(s, check, &end), buf.size());
    ASSERT_EQ(check, buf) << "round " << round << ": the test's encoder";
    const uint32_t routine = kEntries[round % 2];
    const Case c{"round " + std::to_string(round), s};
    const RoadEnd interp = run(entry(routine, c), false);
    const RoadEnd body = run(entry(routine, c), true);
    road_expect_same(interp, body, c.what);
    ASSERT_TRUE(std::equal(buf.begin(), buf.end(), body.ram.begin() + 0x4000)) << c.what;
    if (HasFailure()) return;
  }
}

TEST_F(SetExpand, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  // Every run kind, short and long headers; the pointer wraps once in the loop head, once in a
  // literal run.
  const Case cases[] = {
      {"every kind, a header on $FFFF",
       cat({literal(14, 0x40), {0xE0, 0x02, 1, 2, 3, 0x21, 0x77, 0x42, 0x88, 0x99, 0x62, 0xFE, 0x81, 0x00, 0x01, 0xFF}}),
       1, 1},
      {"a literal byte on $FFFF", cat({literal(13, 0x40), {0x01, 0xAA, 0xBB, 0xFF}}), 1, 1},
  };
  for (uint32_t routine : {0x828BFEu, 0x828BD8u}) {
    std::set<uint32_t> seen;
    for (const Case& c : cases) {
      const RoadEnd straight = run(entry(routine, c), false);
      run(entry(routine, c), true);
      const uint64_t last = end_clock;
      // Every block is 2 cycles or more: a deadline every 2 slow cycles meets each head.
      for (uint64_t deadline = 1; deadline <= last; deadline += 16) {
        const RoadEnd e = run(entry(routine, c), true, deadline);
        for (uint32_t y : yields) seen.insert(y);
        road_expect_same(straight, e, c.what + " deadline " + std::to_string(deadline));
        if (HasFailure()) return;
      }
    }
    std::vector<uint32_t> heads = {0x8C27, 0x8C2D, 0x8C32, 0x8C37, 0x8C3F, 0x8C4B, 0x8C59, 0x8C5B, 0x8C68,
                                   0x8C6A, 0x8C6D, 0x8C70, 0x8C73, 0x8C75, 0x8C7C, 0x8C7E, 0x8C80, 0x8C85,
                                   0x8C8A, 0x8C93, 0x8C95, 0x8C98, 0x8C9A, 0x8CA0, 0x8CA2, 0x8CA5, 0x8CA7,
                                   0x8CAE, 0x8CB1, 0x8CB4, 0x8CB5, 0x8CC2, 0x8BFA};
    heads.push_back(routine & 0xFFFF);
    if ((routine & 0xFFFF) == 0x8BD8) heads.push_back(0x8C22);
    for (uint32_t h : heads) EXPECT_TRUE(seen.count(0x820000 | h)) << std::hex << routine << ": no yield at " << h;
  }
}
}  // namespace
