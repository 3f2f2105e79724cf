// The S-DD1 board: registers $4800-$4807, the ROM windows, the DMA register shadow, and the two
// ways a block is decompressed (a DMA channel armed for it, or main-CPU reads at a shadowed
// address).
#include "console/coprocessors/sdd1.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "common/state_stream.h"

namespace {


// These cap the debug prints per kind: 30 register writes, 30 channel writes, 20 CPU reads, 10 of
// each decompression kind and 50 ROM reads. The caps are file-wide and shared by every instance.
struct Counters {
  int write, ch_write, cpu_read, cpu_decomp, decomp, mmc;
};
Counters g_prints{};

void print_first16(const uint8_t* b, uint32_t size) {
  for (uint32_t i = 0; i < size && i < 16; i++) fprintf(stderr, "%02X ", b[i]);
  fprintf(stderr, "\n");
}

// Only the buffer, size and position are cleared; active is left to the caller.
void free_stream(Sdd1Stream& st) {
  free(st.buffer);
  st.buffer = nullptr;
  st.size = st.pos = 0;
}

// Stream n qualifies when bit n is set in both $4800 and $4801; for example, $4800=$05 with
// $4801=$04 leaves only stream 2. A stream that stops qualifying loses its buffer, so a later read
// decompresses anew.
void update_streams(Sdd1State* s) {
  for (int n = 0; n < 8; n++) {
    Sdd1Stream& st = s->stream[n];
    const bool qualifies = (s->r4800 & s->r4801) >> n & 1;
    if (qualifies) {
      st.active = 1;
    } else if (st.active) {
      st.active = 0;
      free_stream(st);
    }
  }
}

}  // namespace

Sdd1State* sdd1_create(const uint8_t* rom, uint32_t rom_size) {
  Sdd1State* s = (Sdd1State*)calloc(1, sizeof(Sdd1State));
  if (!s) return nullptr;
  s->rom = rom;
  // With no ROM, rom_size is 0, so both offset functions return -1 for every address.
  s->rom_size = rom ? rom_size : 0;
  s->debug = env_present("QUARTZLINE_SDD1_DEBUG");
  s->mmc_map = env_switch_on("QUARTZLINE_MMC_MAP");
  sdd1_reset(s);
  return s;
}

void sdd1_destroy(Sdd1State* s) {
  if (!s) return;
  for (int n = 0; n < 8; n++) {
    free(s->ch[n].buffer);
    free(s->stream[n].buffer);
  }
  free(s);
}

// The bank registers return to the identity windows 0, 1, 2, 3, and every buffer is released.
void sdd1_reset(Sdd1State* s) {
  s->r4800 = s->r4801 = 0;
  for (int i = 0; i < 4; i++) s->bank[i] = (uint8_t)i;
  for (int n = 0; n < 8; n++) {
    free(s->ch[n].buffer);
    s->ch[n] = Sdd1Channel{};
    free(s->stream[n].buffer);
    s->stream[n] = Sdd1Stream{};
  }
}

uint8_t sdd1_read(Sdd1State* s, uint16_t addr) {
  // Any address with bit 3 set reads 0; the low three bits pick the register.
  if (addr & 8) return 0;
  switch (addr & 7) {
    case 0: return s->r4800;
    case 1: return s->r4801;
    case 4:
    case 5:
    case 6:
    case 7: return s->bank[addr & 3];
    default: return 0;
  }
}

void sdd1_write(Sdd1State* s, uint16_t addr, uint8_t value) {
  if (addr & 8) return;
  const int reg = addr & 7;
  // Only writes to $4800 and $4801 are logged.
  if (reg <= 1 && s->debug && g_prints.write < 30) {
    g_prints.write++;
    fprintf(stderr, "[SDD1_WRITE] $480%d=$%02X (raw=$%04X)\n", reg, value, addr);
  }
  switch (reg) {
    case 0: s->r4800 = value; break;
    case 1:
      s->r4801 = value;
      // Only a $4801 write re-evaluates the streams; a $4800 write takes effect at the next read
      // or arm.
      update_streams(s);
      break;
    case 4:
    case 5:
    case 6:
    // Only bit 7 (used by the LoROM fold) and the low nibble (the HiROM window) are kept.
    case 7: s->bank[reg & 3] = value & 0x8F; break;
    default: break;
  }
}

// This mirrors DMA registers $43n2-$43n6 of channel n into stream n: bytes 2-4 form the 24-bit
// address and bytes 5-6 the count. For example, $4352 sets the low address byte of stream 5.
void sdd1_note_dma_register(Sdd1State* s, uint16_t addr, uint8_t value) {
  if (addr < 0x4300 || addr > 0x437F) return;
  Sdd1Stream& st = s->stream[(addr >> 4) & 7];
  const int reg = addr & 0xF;
  if (reg < 2 || reg > 6) return;
  if (s->debug && g_prints.ch_write < 30) {
    g_prints.ch_write++;
    fprintf(stderr, "[SDD1_CH_WRITE] ch%d $%04X=$%02X\n", (addr >> 4) & 7, addr, value);
  }
  switch (reg) {
    case 2: st.address = (st.address & 0xFFFF00) | value; break;
    case 3: st.address = (st.address & 0xFF00FF) | (uint32_t)value << 8; break;
    case 4: st.address = (st.address & 0x00FFFF) | (uint32_t)value << 16; break;
    case 5: st.count = (uint16_t)((st.count & 0xFF00) | value); break;
    default: st.count = (uint16_t)((st.count & 0x00FF) | value << 8); break;
  }
}

// ---- ROM mapping -----------------------------------------------------------------------------

int64_t sdd1_hirom_offset(const Sdd1State* s, uint32_t addr24) {
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  if (bank < 0xC0) return -1;
  // Address bits 20-21 pick one of four 1 MiB windows. For example, $E12345 gives (0xE & 3) = 2,
  // so bank[2]; with bank[2]=3, the offset is 0x300000 | 0x12345 = 0x312345.
  const uint8_t reg = s->bank[(addr24 >> 20) & 3];
  const uint32_t off = (uint32_t)(reg & 0x0F) << 20 | (addr24 & 0xFFFFF);
  if (s->mmc_map) {
    const uint16_t page = (uint16_t)(addr24 & 0xF000);
    if ((bank == 0xC2 && (page == 0x0000 || page == 0xD000)) || (bank == 0xCA && page == 0x6000))
      fprintf(stderr, "[MMC_MAP] addr24=%06X off=%06X p4=%02X p5=%02X p6=%02X p7=%02X\n", addr24 & 0xFFFFFF, off,
              s->bank[0], s->bank[1], s->bank[2], s->bank[3]);
  }
  // Offsets past the end of the ROM are unmapped.
  return off < s->rom_size ? (int64_t)off : -1;
}

uint8_t sdd1_rom_read(Sdd1State* s, uint32_t addr24) {
  const int64_t off = sdd1_hirom_offset(s, addr24);
  // An unmapped address reads 0.
  const uint8_t v = off < 0 ? 0 : s->rom[off];
  if (s->debug && g_prints.mmc < 50) {
    g_prints.mmc++;
    fprintf(stderr,
            "[SDD1_MMC_READ] addr24=%06X -> linear_off=%06X rom_size=%u byte=%02X (r4804=%02X r4805=%02X r4806=%02X "
            "r4807=%02X)\n",
            addr24 & 0xFFFFFF, (unsigned)(off < 0 ? 0 : off), s->rom_size, v, s->bank[0], s->bank[1], s->bank[2],
            s->bank[3]);
  }
  return v;
}

int64_t sdd1_lorom_offset(const Sdd1State* s, uint8_t bank, uint16_t addr) {
  // Only addresses from $8000 up, in banks with bit 6 clear, are mapped, which leaves out $40-$7F
  // and $C0-$FF.
  if (addr < 0x8000 || (bank & 0x40)) return -1;
  uint32_t c = bank & 0x7F;
  // With bit 7 of bank[1] (or bank[3]) set, banks $20-$3F (or $A0-$BF) fold down to bank & 0x1F.
  // For example, bank $21 with addr $8123 gives offset 0x8123 instead of 0x108123.
  if ((bank >= 0x20 && bank <= 0x3F && (s->bank[1] & 0x80)) || (bank >= 0xA0 && bank <= 0xBF && (s->bank[3] & 0x80)))
    c = bank & 0x1F;
  const uint32_t off = c << 15 | (addr & 0x7FFF);
  return off < s->rom_size ? (int64_t)off : -1;
}

// ---- Decompression by DMA --------------------------------------------------------------------

void sdd1_dma_arm(Sdd1State* s, int n, uint32_t source, uint16_t count) {
  // Arming needs channel n enabled in both registers and a loaded ROM; otherwise the call does
  // nothing.
  if (n < 0 || n > 7 || !((s->r4800 & s->r4801) >> n & 1) || !s->rom_size) return;
  Sdd1Channel& c = s->ch[n];
  free(c.buffer);
  c = Sdd1Channel{};
  c.armed = 1;
  c.source = c.input = source & 0xFFFFFF;
  // A count of 0 stands for 65536 bytes.
  c.remaining = count ? count : 65536;
}

bool sdd1_dma_armed(const Sdd1State* s, int n) {
  return n >= 0 && n < 8 && s->ch[n].armed && s->ch[n].remaining > 0;
}

uint8_t sdd1_dma_next(Sdd1State* s, int n) {
  if (!sdd1_dma_armed(s, n)) return 0;
  Sdd1Channel& c = s->ch[n];
  // The block is decompressed on the first byte requested, not at arm time. input keeps the
  // position the decompressor returned.
  if (!c.ready) {
    const uint32_t size = c.remaining < 65536 ? c.remaining : 65536;
    c.buffer = (uint8_t*)calloc(1, size);
    if (!c.buffer) {
      c.armed = 0;
      // On allocation failure the channel disarms and drops its $4801 bit, so the transfer reads
      // zeros.
      s->r4801 &= (uint8_t)~(1u << n);
      return 0;
    }
    const uint32_t from = c.input;
    c.input = sdd1_decompress(s, from, c.buffer, size);
    c.size = size;
    c.pos = 0;
    c.ready = 1;
    if (s->debug && g_prints.decomp < 10) {
      g_prints.decomp++;
      fprintf(stderr, "[SDD1_DECOMP] ch%d src=%06X size=%u decomp=%u first16: ", n, from, c.remaining, size);
      print_first16(c.buffer, size);
    }
  }
  const uint8_t v = c.pos < c.size ? c.buffer[c.pos++] : 0;
  // Each byte counts down remaining; at zero the channel disarms and its $4801 bit clears.
  if (--c.remaining == 0) {
    c.armed = 0;
    s->r4801 &= (uint8_t)~(1u << n);
  }
  return v;
}

// ---- Decompression by CPU reads --------------------------------------------------------------

bool sdd1_cpu_read_stream(Sdd1State* s, uint32_t addr24, uint8_t* out) {
  addr24 &= 0xFFFFFF;
  const uint8_t enabled = s->r4800 & s->r4801;
  if (s->debug && g_prints.cpu_read < 20) {
    g_prints.cpu_read++;
    fprintf(stderr, "[SDD1_CPU_READ] addr=%06X en=$%02X r4800=$%02X r4801=$%02X\n", addr24, enabled, s->r4800,
            s->r4801);
  }
  // The first enabled stream whose shadowed address equals the read address supplies the byte. The
  // address does not advance, so repeated reads at one address return successive bytes.
  for (int n = 0; n < 8; n++) {
    if (!(enabled >> n & 1)) continue;
    Sdd1Stream& st = s->stream[n];
    if (st.address != addr24) continue;
    if (!st.buffer) {
      // A count of 0 means 65536 bytes.
      const uint32_t size = st.count ? st.count : 65536;
      st.buffer = (uint8_t*)calloc(1, size);
      if (!st.buffer) return false;
      sdd1_decompress(s, addr24, st.buffer, size);
      st.size = size;
      st.pos = 0;
      st.active = 1;
      if (s->debug && g_prints.cpu_decomp < 10) {
        g_prints.cpu_decomp++;
        fprintf(stderr, "[SDD1_CPU_DECOMP] ch%d addr=%06X size=%u first16: ", n, addr24, size);
        print_first16(st.buffer, size);
      }
    }
    *out = st.buffer[st.pos++];
    // After the last byte the buffer is freed and the channel's $4801 bit is cleared, so later
    // reads at that address go to the ROM.
    if (st.pos >= st.size) {
      free_stream(st);
      st.active = 0;
      s->r4801 &= (uint8_t)~(1u << n);
    }
    return true;
  }
  // false tells the caller that no stream matched.
  return false;
}

// ---- Stored form -----------------------------------------------------------------------------

void sdd1_state(Sdd1State* s, StateStream* stream) {
  if (!s || !stream) return;
  // The layout is r4800, r4801, four bank bytes, then eight 14-byte channels of armed, source,
  // input, remaining and ready. Buffers are not part of it.
  uint8_t b[kSdd1StateSize];
  uint8_t* p = b;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) *p++ = (uint8_t)(v >> (8 * i));
  };
  *p++ = s->r4800;
  *p++ = s->r4801;
  for (uint8_t r : s->bank) *p++ = r;
  for (const Sdd1Channel& c : s->ch) {
    *p++ = c.armed;
    put32(c.source);
    put32(c.input);
    put32(c.remaining);
    *p++ = c.ready;
  }
  // One buffer serves both ways: a write sends the packed fields, and a read overwrites them with
  // the stored bytes.
  stream->transfer(stream, b, sizeof b);
  if (!state_stream_reading(stream) || stream->failed || stream->kind == kStateStreamDry) return;
  const uint8_t* q = b;
  auto get32 = [&]() {
    uint32_t v = q[0] | q[1] << 8 | (uint32_t)q[2] << 16 | (uint32_t)q[3] << 24;
    q += 4;
    return v;
  };
  // Fields beyond their widths come from a damaged file: nothing is applied.
  for (int i = 2; i < 6; i++)
    if (b[i] & 0x70) {
      state_stream_fail(stream);
      return;
    }
  for (int n = 0; n < 8; n++) {
    // Channel n starts at 6 + 14n. remaining may not exceed 65536, the largest count an arm sets.
    const uint8_t* c = b + 6 + 14 * n;
    const uint32_t remaining = c[9] | c[10] << 8 | (uint32_t)c[11] << 16 | (uint32_t)c[12] << 24;
    if (c[0] > 1 || c[13] > 1 || remaining > 65536) {
      state_stream_fail(stream);
      return;
    }
  }
  s->r4800 = *q++;
  s->r4801 = *q++;
  for (uint8_t& r : s->bank) r = *q++;
  for (int n = 0; n < 8; n++) {
    Sdd1Channel& c = s->ch[n];
    free(c.buffer);
    c = Sdd1Channel{};
    c.armed = *q++;
    c.source = get32() & 0xFFFFFF;
    c.input = get32() & 0xFFFFFF;
    c.remaining = get32();
    c.ready = *q++;
    // A block in progress is not stored: it is decompressed again from its input position.
    c.ready = 0;
    // Streams keep their shadowed address and count but lose their buffers. update_streams then
    // reactivates those that qualify, so their next read decompresses from the start.
    free_stream(s->stream[n]);
    s->stream[n].active = 0;
  }
  update_streams(s);
}
