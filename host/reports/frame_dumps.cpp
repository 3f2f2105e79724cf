/*
 * Writes debugging files for a running game. It saves BMP snapshots of presented frames as steered
 * by FRAME_BMP* environment variables. It writes per-frame dumps (WRAM checksum JSON and raw WRAM,
 * and optionally the pixels, VRAM, CGRAM and PPU registers) for a frame range chosen in
 * framedump_start. It also writes a full state dump as files named folder/base plus a suffix.
 * Settings live in g_bmp and g_fd. The framedump_* writers do nothing until framedump_start sets
 * g_fd.on, and that call also installs framedump_wram as the runtime's frame-dump hook. Multi-byte
 * values in BMPs and word dumps are written low byte first, whatever the host's order.
 */
#include "host/reports/frame_dumps.h"

#include "common/hash.h"
#include "console/coprocessors/gsu.h"
#include "console/devices/cartridge.h"
#include "console/devices/dma.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "host/config/host_env.h"
#include "host/video/present.h"
#include "platform/fs.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/journals.h"
#include "runtime/startup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kWramBytes = 131072;

// Writes little-endian, the byte order BMP fields use.
void put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// The 54-byte header both BMP forms share: 32-bit top-down (negative height) or 24-bit bottom-up.
void bmp_header(uint8_t h[54], int width, int height, int bits, uint32_t image_size) {
  // Field offsets: 2 is the file size, 10 the pixel offset (14-byte file header plus 40-byte info
  // header), 14 the info header size, and 18/22 width and height. 26 is planes, 28 bits per pixel
  // and 34 the image size. The zeroed compression field at 30 means uncompressed.
  memset(h, 0, 54);
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, 54 + image_size);
  put32(h + 10, 54);
  put32(h + 14, 40);
  put32(h + 18, (uint32_t)width);
  put32(h + 22, (uint32_t)height);
  put16(h + 26, 1);
  put16(h + 28, (uint32_t)bits);
  put32(h + 34, image_size);
}

bool bmp_write_pitched(const char* path, const uint32_t* pixels, int pitch, int width, int height) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  uint8_t h[54];
  // The negative height makes the file top-down, so rows go out in memory order. 32-bit rows never
  // need padding; 256 x 224 gives 229,376 bytes.
  bmp_header(h, width, -height, 32, (uint32_t)width * (uint32_t)height * 4);
  bool ok = fwrite(h, 1, 54, f) == 54;
  for (int y = 0; ok && y < height; ++y)
    ok = fwrite(reinterpret_cast<const uint8_t*>(pixels) + (size_t)y * pitch, 4, (size_t)width, f) == (size_t)width;
  // fclose runs even after a failed write, and the result is false when either the writes or the
  // close failed.
  return fclose(f) == 0 && ok;
}

bool write_bytes(const char* path, const void* data, size_t n) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

// ---- frame BMPs ----
struct FrameBmpSettings {
  // Set on the first call, so the environment is read once until frame_dumps_reset_for_tests.
  bool read;
  const char* path;  // single file
  long frame;        // -1: every 60th call
  bool single_done;
  const char* dir;   // series
  long next, last, step;
  uint64_t calls;
};
FrameBmpSettings g_bmp;

void frame_bmp_settings() {
  if (g_bmp.read) return;
  g_bmp.read = true;
  g_bmp.path = host_getenv("FRAME_BMP");
  g_bmp.frame = host_getenv_long("FRAME_BMP_FRAME", -1, false);
  g_bmp.dir = host_getenv("FRAME_BMP_DIR");
  g_bmp.next = host_getenv_long("FRAME_BMP_START", 0, false);
  g_bmp.last = host_getenv_long("FRAME_BMP_END", INT_MAX, false);
  g_bmp.step = host_getenv_long("FRAME_BMP_STEP", 60, false);
  // A zero or negative step becomes 60 so the series loop always advances.
  if (g_bmp.step <= 0) g_bmp.step = 60;
}

// ---- frame dumps ----
struct FramedumpSettings {
  bool on;
  char folder[4096];  // any folder the system takes (its PATH_MAX)
  bool pixels;
  bool video;
  uint32_t first, last;
};
FramedumpSettings g_fd;

uint32_t c_style_u32(const char* name, uint32_t fallback) {
  const char* v = host_getenv(name);
  if (!v) return fallback;
  char* end = nullptr;
  unsigned long long n = strtoull(v, &end, 0);
  // Base 0 takes decimal, 0x hex or leading-0 octal. Text with no digits gives the fallback, and
  // only the low 32 bits of the number are kept.
  return end == v ? fallback : (uint32_t)n;
}

// The range is inclusive at both ends and always false before framedump_start.
bool in_range(uint32_t frame) { return g_fd.on && frame >= g_fd.first && frame <= g_fd.last; }

// ---- state dump ----
struct DumpFile {
  char name[1200];
  FILE* f;
};

FILE* dump_open(DumpFile* d, const char* folder, const char* base, const char* suffix) {
  // An empty folder gives just base and suffix, with no slash. For example, "out", "f12" and
  // ".wram.bin" give "out/f12.wram.bin".
  snprintf(d->name, sizeof(d->name), "%s%s%s%s", folder, *folder ? "/" : "", base, suffix);
  d->f = fopen(d->name, "wb");
  if (!d->f) fprintf(stderr, "state_dump: cannot open '%s'\n", d->name);
  return d->f;
}
// Closes the file; false when it never opened or a write failed.
bool dump_close(DumpFile* d, bool ok) {
  if (!d->f) return false;
  ok = !ferror(d->f) && ok;
  return fclose(d->f) == 0 && ok;
}

bool dump_blob(const char* folder, const char* base, const char* suffix, const void* data, size_t n) {
  DumpFile d;
  if (!dump_open(&d, folder, base, suffix)) return false;
  return dump_close(&d, fwrite(data, 1, n, d.f) == n);
}

// 16-bit words, low byte first, whatever the host's order.
bool dump_words(const char* folder, const char* base, const char* suffix, const uint16_t* words, size_t n,
                const uint8_t* tail, size_t tail_n) {
  DumpFile d;
  if (!dump_open(&d, folder, base, suffix)) return false;
  bool ok = true;
  for (size_t i = 0; i < n && ok; ++i) {
    uint8_t b[2] = {(uint8_t)words[i], (uint8_t)(words[i] >> 8)};
    ok = fwrite(b, 1, 2, d.f) == 2;
  }
  if (ok && tail_n) ok = fwrite(tail, 1, tail_n, d.f) == tail_n;
  return dump_close(&d, ok);
}

// Both files take the same 256-column window starting at first_column of each row. A failure of
// the raw file does not stop the BMP; the result is the AND of both.
bool dump_picture(const char* folder, const char* base, const uint32_t* pixels, int pitch, int first_column,
                  int height) {
  bool ok = true;
  const auto row = [&](int y) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + (size_t)y * pitch) +
           first_column;
  };
  DumpFile d;
  if (dump_open(&d, folder, base, ".fb.bgrx")) {
    bool w = true;
    for (int y = 0; y < height && w; ++y) w = fwrite(row(y), 4, 256, d.f) == 256;
    ok = dump_close(&d, w) && ok;
  } else {
    ok = false;
  }
  if (dump_open(&d, folder, base, ".fb.bmp")) {
    uint8_t h[54];
    // 256 pixels x 3 bytes is 768 per row, a multiple of 4, so the 24-bit rows need no padding.
    bmp_header(h, 256, height, 24, 768u * (uint32_t)height);
    bool w = fwrite(h, 1, 54, d.f) == 54;
    auto* line = static_cast<uint8_t*>(malloc(768));
    if (!line) w = false;
    // This BMP is bottom-up, so rows go last to first. Each pixel keeps its low three bytes in
    // order and drops the top byte.
    for (int y = height - 1; y >= 0 && w; --y) {
      const uint32_t* src = row(y);
      for (int x = 0; x < 256; ++x) {
        line[3 * x] = (uint8_t)src[x];
        line[3 * x + 1] = (uint8_t)(src[x] >> 8);
        line[3 * x + 2] = (uint8_t)(src[x] >> 16);
      }
      w = fwrite(line, 1, 768, d.f) == 768;
    }
    free(line);
    ok = dump_close(&d, w) && ok;
  } else {
    ok = false;
  }
  return ok;
}

// Sign-extends the low 13 bits by shifting bit 12 into bit 15 and shifting back arithmetically.
// For example, 0x1FFF gives -1, 0x1000 gives -4096 and 0x0FFF gives 4095.
int sign13(uint16_t v) { return (int)((int16_t)(v << 3) >> 3); }

void dump_regs(const char* folder, const char* base, uint32_t frame, const SnesConsole* con) {
  DumpFile d;
  if (!dump_open(&d, folder, base, ".regs.json")) return;
  FILE* f = d.f;
  const PpuRegs& r = con->ppu->r;
  fprintf(f, "{\n  \"frame\": %u,\n", frame);
  fprintf(f, "  \"inidisp\": %u,\n  \"obsel\": %u,\n  \"bgmode\": %u,\n  \"mosaic\": %u,\n", r.inidisp, r.obsel,
          r.bgmode, r.mosaic);
  fprintf(f, "  \"bgsc\": [%u, %u, %u, %u],\n  \"bg_tile_adr\": %u,\n", r.bgsc[0], r.bgsc[1], r.bgsc[2], r.bgsc[3],
          r.bgnba);
  fprintf(f, "  \"hscroll\": [%u, %u, %u, %u],\n  \"vscroll\": [%u, %u, %u, %u],\n", r.hofs[0], r.hofs[1],
          r.hofs[2], r.hofs[3], r.vofs[0], r.vofs[1], r.vofs[2], r.vofs[3]);
  fprintf(f, "  \"m7sel\": %u,\n  \"setini\": %u,\n", r.m7sel, r.setini);
  fprintf(f, "  \"m7matrix\": [%d, %d, %d, %d, %d, %d, %d, %d],\n", r.m7a, r.m7b, r.m7c, r.m7d, sign13(r.m7x),
          sign13(r.m7y), sign13(r.m7hofs), sign13(r.m7vofs));
  // Packs the three window-select bytes into one number, index 0 in the low byte.
  uint32_t windowsel = (uint32_t)r.wsel[0] | (uint32_t)r.wsel[1] << 8 | (uint32_t)r.wsel[2] << 16;
  fprintf(f, "  \"fixed_color\": %u,\n  \"windowsel\": %u,\n  \"wbgobjlog\": %u,\n", r.coldata, windowsel,
          (uint32_t)r.wbglog | (uint32_t)r.wobjlog << 8);
  fprintf(f, "  \"window\": [%u, %u, %u, %u],\n", r.wh[0], r.wh[1], r.wh[2], r.wh[3]);
  fprintf(f, "  \"tm\": %u,\n  \"ts\": %u,\n  \"tmw\": %u,\n  \"tsw\": %u,\n", r.tm, r.ts, r.tmw, r.tsw);
  fprintf(f, "  \"cgwsel\": %u,\n  \"cgadsub\": %u,\n", r.cgwsel, r.cgadsub);
  fprintf(f, "  \"hdmaen_last\": %u,\n  \"dma\": [\n", g_snes_globals.hdma_enable_shadow);
  for (int ch = 0; ch < 8; ++ch) {
    const DmaChannel& c = con->dma->ch[ch];
    fprintf(f,
            "    {\"ch\": %d, \"mode\": %u, \"indirect\": %d, \"fromB\": %d, \"bAdr\": %u, \"aBank\": %u, \"aAdr\": %u, "
            "\"indBank\": %u, \"size\": %u, \"hdmaActive\": %d}%s\n",
            ch, c.mode, c.indirect, c.from_b, c.b_addr, c.a_bank, c.a_addr, c.ind_bank, c.count, c.hdma_active,
            ch < 7 ? "," : "");
  }
  fprintf(f, "  ]\n}\n");
  dump_close(&d, true);
}

// This is appended to a TSV header line when the journal reports that it lost entries of the
// queried frame.
const char* const kEvicted = "\t(ring evicted part of this frame)";

void dump_ppu_writes(const char* folder, const char* base, uint32_t frame) {
  constexpr uint32_t kMax = 65536;
  auto* entries = static_cast<PpuWriteLogEntry*>(malloc(sizeof(PpuWriteLogEntry) * kMax));
  DumpFile d;
  if (!entries || !dump_open(&d, folder, base, ".ppuw.tsv")) {
    free(entries);
    return;
  }
  int truncated = 0;
  uint32_t n = ppu_write_log_query(frame, entries, kMax, &truncated);
  static const char* const kSource[] = {"cpu", "dma", "hdma", "replay"};
  fprintf(d.f, "# frame\tline\taddr\tvalue\tsource%s\n", truncated ? kEvicted : "");
  for (uint32_t i = 0; i < n; ++i) {
    const PpuWriteLogEntry& e = entries[i];
    fprintf(d.f, "%u\t%d\t%04X\t%02X\t%s\n", e.frame, e.line, e.address, e.value,
            e.source < 4 ? kSource[e.source] : "?");
  }
  dump_close(&d, true);
  free(entries);
}

void dump_dma(const char* folder, const char* base, uint32_t frame) {
  constexpr uint32_t kMax = 4096;
  auto* entries = static_cast<DmaQueryEntry*>(malloc(sizeof(DmaQueryEntry) * kMax));
  DumpFile d;
  if (!entries || !dump_open(&d, folder, base, ".dma.tsv")) {
    free(entries);
    return;
  }
  bool evicted = false;
  uint32_t n = dma_journal_query(frame, entries, kMax, &evicted);
  fprintf(d.f, "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize%s\n", evicted ? kEvicted : "");
  for (uint32_t i = 0; i < n; ++i) {
    const DmaQueryEntry& e = entries[i];
    // The bus-B register prints as 21xx. A nonzero phase prints as "raster" and a nonzero
    // direction as "B2A".
    fprintf(d.f, "%d\t%d\t%s\t%u\t%s\t%02X:%04X\t21%02X\t%04X\t%u\n", (int)e.frame, e.line,
            e.phase ? "raster" : "cpu", e.channel, e.direction ? "B2A" : "A2B", e.bank, e.address, e.b_reg, e.dest,
            e.size);
  }
  dump_close(&d, true);
  free(entries);
}

// The GSU's launch log, oldest first: clocks is -1 while a launch has not stopped.
bool dump_gsu(const char* folder, const char* base) {
  auto* entries = static_cast<GsuLaunch*>(malloc(sizeof(GsuLaunch) * kGsuLaunchLogSize));
  if (!entries) {
    fprintf(stderr, "state_dump: cannot allocate the GSU launch log snapshot\n");
    return false;
  }
  const int n = gsu_launch_log(entries, (int)kGsuLaunchLogSize);
  DumpFile d;
  if (!dump_open(&d, folder, base, ".gsu.tsv")) {
    free(entries);
    return false;
  }
  bool ok = fprintf(d.f, "# start_master\tstop_master\tclocks\tpc24\n") > 0;
  for (int i = 0; i < n && ok; ++i) {
    const GsuLaunch& e = entries[i];
    const long long clocks = e.stop ? (long long)(e.stop - e.start) : -1;
    ok = fprintf(d.f, "%llu\t%llu\t%lld\t%06X\n", (unsigned long long)e.start, (unsigned long long)e.stop, clocks,
                 e.pc24 & 0xFFFFFF) > 0;
  }
  free(entries);
  return dump_close(&d, ok);
}

bool dump_apu(const char* folder, const char* base) {
  auto* entries = static_cast<ApuJournalEntry*>(malloc(sizeof(ApuJournalEntry) * kApuJournalSize));
  if (!entries) {
    fprintf(stderr, "state_dump: cannot allocate audio-port snapshot\n");
    return false;
  }
  // Takes the journal from index 0 over its full size. The two extra outputs are not requested.
  uint32_t n = apu_journal_snapshot(0, kApuJournalSize, entries, nullptr, nullptr);
  DumpFile d;
  if (!dump_open(&d, folder, base, ".apu.tsv")) {
    free(entries);
    return false;
  }
  static const char* const kEvent[] = {"cpu_wr", "spc_rd", "spc_wr", "cpu_rd", "cpu_ap"};
  bool ok = fprintf(d.f, "# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n") > 0;
  for (uint32_t i = 0; i < n && ok; ++i) {
    const ApuJournalEntry& e = entries[i];
    // Event kinds 4 to 8 map to kEvent in order; any other kind prints as "?".
    ok = fprintf(d.f, "%u\t%u\t%u\t%s\t%u\t%02X\t%llu\n", e.frame, e.line, e.clock,
                 e.kind >= 4 && e.kind <= 8 ? kEvent[e.kind - 4] : "?", e.port, e.value,
                 (unsigned long long)e.samples) > 0;
  }
  free(entries);
  return dump_close(&d, ok);
}

}  // namespace

bool bmp_write(const char* path, const uint32_t* pixels, int width, int height) {
  // Treats the buffer as tightly packed: the pitch is exactly one row of 4-byte pixels.
  return bmp_write_pitched(path, pixels, width * 4, width, height);
}

void frame_bmp_copy(uint32_t* destination, int destination_pitch, const uint32_t* pixels, int width, int height) {
  for (int y = 0; y < height; ++y)
    memcpy(reinterpret_cast<uint8_t*>(destination) + (size_t)y * destination_pitch, pixels + (size_t)y * width,
           (size_t)width * 4);
  // The FRAME_BMP writes happen as a side effect of the copy, and each call is counted.
  frame_bmp_settings();
  g_bmp.calls++;
  long now = (long)g_video.guest_frame;
  if (g_bmp.path) {
    if (g_bmp.frame < 0) {
      // Without FRAME_BMP_FRAME the file is rewritten on calls 60, 120 and so on.
      if (g_bmp.calls % 60 == 0) bmp_write(g_bmp.path, pixels, width, height);
    } else if (!g_bmp.single_done && now >= g_bmp.frame) {
      g_bmp.single_done = true;
      bmp_write(g_bmp.path, pixels, width, height);
    }
  }
  // Catches up on skipped frame numbers using the current picture. For example, with start 0 and
  // step 60, a call at frame 0 writes frame_000000. A later call at frame 130 writes frame_000060
  // and frame_000120, then stops with next at 180.
  if (g_bmp.dir && now >= g_bmp.next) {
    while (g_bmp.next <= g_bmp.last) {
      char path[1100];
      snprintf(path, sizeof(path), "%s/frame_%06d.bmp", g_bmp.dir, (int)g_bmp.next);
      bmp_write(path, pixels, width, height);
      g_bmp.next += g_bmp.step;
      if (g_bmp.next > now) break;
    }
  }
}

void framedump_start(const char* folder) {
  if (!folder) return;
  // A folder longer than 4095 characters is cut to fit.
  snprintf(g_fd.folder, sizeof(g_fd.folder), "%s", folder);
  const char* px = host_getenv("FRAMEDUMP_PIXELS");
  // Only the exact text "1" turns pixels (or, below, video) on.
  g_fd.pixels = px && strcmp(px, "1") == 0;
  const char* video = host_getenv("FRAMEDUMP_VIDEO");
  g_fd.video = video && strcmp(video, "1") == 0;
  g_fd.first = c_style_u32("FRAMEDUMP_START", 0);
  g_fd.last = c_style_u32("FRAMEDUMP_END", 4294967295u);
  platform_mkdir(g_fd.folder);  // an existing folder is fine
  g_fd.on = true;
  // From here the runtime calls framedump_wram for each frame, and that function filters by range.
  runtime_set_frame_dump_hook(framedump_wram);
  fprintf(stderr, "framedump: writing to '%s' frames %u..%u\n", g_fd.folder, g_fd.first, g_fd.last);
}

bool framedump_wram_json(const char* path, uint32_t frame, const uint8_t* wram) {
  FILE* f = fopen(path, "w");
  if (!f) return false;
  // Records the CRC-32 of the whole 131,072-byte WRAM so frames can be compared without the
  // binary.
  fprintf(f, "{\n  \"frame\": %u,\n  \"wram_size\": %u,\n  \"crc32_wram\": \"0x%08X\"\n}\n", frame, kWramBytes,
          crc32_compute(wram, kWramBytes));
  return fclose(f) == 0;
}

void framedump_wram(uint32_t frame, const uint8_t* wram) {
  if (!in_range(frame) || !wram) return;
  char path[4096 + 64];
  // %06u pads to six digits; larger frame numbers simply grow wider.
  snprintf(path, sizeof(path), "%s/frame_%06u.json", g_fd.folder, frame);
  framedump_wram_json(path, frame, wram);
  snprintf(path, sizeof(path), "%s/frame_%06u_wram.bin", g_fd.folder, frame);
  write_bytes(path, wram, kWramBytes);
}

void framedump_pixels(uint32_t frame, const uint32_t* pixels, int pitch, int width, int height) {
  // Requires at least one full row of pixels per pitch, and caps each side at 16,384.
  if (!g_fd.pixels || !pixels || width < 1 || height < 1 || width > 16384 || height > 16384 || pitch < width * 4 ||
      !in_range(frame))
    return;
  char path[4096 + 64];
  snprintf(path, sizeof(path), "%s/frame_%06u.bmp", g_fd.folder, frame);
  bmp_write_pitched(path, pixels, pitch, width, height);
}

void framedump_video(uint32_t frame, const PpuState* ppu) {
  // The video files need FRAMEDUMP_PIXELS as well as FRAMEDUMP_VIDEO.
  if (!g_fd.pixels || !g_fd.video || !ppu || !in_range(frame)) return;
  char path[4096 + 64];
  snprintf(path, sizeof(path), "%s/frame_%06u_vram.bin", g_fd.folder, frame);
  // The VRAM and CGRAM arrays are written as they lie in memory, unlike state_dump's word files,
  // which force low byte first.
  write_bytes(path, ppu->vram, sizeof(ppu->vram));
  snprintf(path, sizeof(path), "%s/frame_%06u_cgram.bin", g_fd.folder, frame);
  write_bytes(path, ppu->cgram, sizeof(ppu->cgram));
  snprintf(path, sizeof(path), "%s/frame_%06u_ppu.json", g_fd.folder, frame);
  FILE* f = fopen(path, "w");
  if (!f) return;
  const PpuRegs& r = ppu->r;
  fprintf(f,
          "{\"frame\":%u,\"bgmode\":%u,\"bg_tile_address\":%u,\"bg_maps\":[%u,%u,%u,%u],\"hscroll\":[%u,%u,%u,%u],"
          "\"vscroll\":[%u,%u,%u,%u],\"screen_enabled\":[%u,%u],\"screen_windowed\":[%u,%u],\"cgadsub\":%u,"
          "\"cgwsel\":%u,\"fixed_color\":%u,\"windowsel\":%u,\"window_positions\":[%u,%u,%u,%u]}\n",
          frame, r.bgmode, r.bgnba, r.bgsc[0], r.bgsc[1], r.bgsc[2], r.bgsc[3], r.hofs[0], r.hofs[1], r.hofs[2],
          r.hofs[3], r.vofs[0], r.vofs[1], r.vofs[2], r.vofs[3], r.tm, r.ts, r.tmw, r.tsw, r.cgadsub, r.cgwsel,
          r.coldata, (uint32_t)r.wsel[0] | (uint32_t)r.wsel[1] << 8 | (uint32_t)r.wsel[2] << 16, r.wh[0], r.wh[1],
          r.wh[2], r.wh[3]);
  fclose(f);
}

int state_dump(const char* folder, const char* base, const uint32_t* pixels, int pitch, int first_column, int height,
               uint32_t frame) {
  // Returns 0 only when every checked write succeeds. The register, PPU-write, DMA and info files
  // are written but do not affect the result.
  if (!folder) folder = "";
  bool ok = true;
  bool with_picture = pixels && height > 0;
  if (with_picture) ok = dump_picture(folder, base, pixels, pitch, first_column, height) && ok;
  ok = dump_blob(folder, base, ".wram.bin", g_ram, kWramBytes) && ok;
  SnesConsole* con = runtime_console();
  PpuState* ppu = con ? con->ppu : nullptr;
  // Without a console the VRAM, CGRAM and OAM files are written from zero-filled arrays, so they
  // keep their sizes.
  static const uint16_t kNoWords[32768] = {};
  static const uint8_t kNoBytes[544] = {};
  ok = dump_words(folder, base, ".vram.bin", ppu ? ppu->vram : kNoWords, 32768, nullptr, 0) && ok;
  ok = dump_words(folder, base, ".cgram.bin", ppu ? ppu->cgram : kNoWords, 256, nullptr, 0) && ok;
  // The low object table is kept as bytes in word order (low byte first), the high table after it.
  uint16_t low_table[256];
  const uint8_t* oam = ppu ? ppu->oam : kNoBytes;
  // OAM bytes 0..511 are regrouped into 256 words, and bytes 512..543 follow as the tail, for 544
  // bytes in all.
  for (int i = 0; i < 256; ++i) low_table[i] = (uint16_t)(oam[2 * i] | oam[2 * i + 1] << 8);
  ok = dump_words(folder, base, ".oam.bin", low_table, 256, oam + 512, 32) && ok;
  // The SRAM file is written only when the cartridge has SRAM.
  uint32_t sram_size = con && con->cart && con->cart->sram ? con->cart->sram_size : 0;
  if (sram_size) ok = dump_blob(folder, base, ".sram.bin", con->cart->sram, sram_size) && ok;
  if (con && ppu && con->dma) dump_regs(folder, base, frame, con);
  dump_ppu_writes(folder, base, frame);
  dump_dma(folder, base, frame);
  if (con && con->cart && con->cart->gsu) ok = dump_gsu(folder, base) && ok;
  ok = dump_apu(folder, base) && ok;
  DumpFile d;
  if (dump_open(&d, folder, base, ".info.json")) {
    // fb_width is always 256, matching dump_picture's window; fb_height is 0 when no picture was
    // dumped.
    fprintf(d.f,
            "{\"frame\": %u, \"fb_width\": 256, \"fb_height\": %d, \"pixel_format\": \"BGRX8888\", \"source\": "
            "\"quartzline\", \"layer_mask\": %u, \"sram_size\": %u, \"master_clock\": %llu, \"vpos\": %u, \"hpos\": "
            "%u}\n",
            frame, with_picture ? height : 0, ppu_layer_mask, sram_size, (unsigned long long)g_cpu.master_clock,
            con ? con->line : 0u, con ? con->position : 0u);
    dump_close(&d, true);
  }
  return ok ? 0 : -1;
}

void frame_dumps_reset_for_tests() {
  // Clearing read makes the next frame_bmp_copy read the environment again. Clearing on turns
  // every framedump writer off.
  memset(&g_bmp, 0, sizeof(g_bmp));
  memset(&g_fd, 0, sizeof(g_fd));
  runtime_set_frame_dump_hook(nullptr);
}
