// The picture processor: register file and latches, video RAM, colour RAM, object memory,
// the line renderers and the host output. One instance lives for the whole run; the console
// owns it and reaches it through its own record.
//
// Use: the console bus and DMA call ppu_write ($2100-$2133, low byte of the address; VRAM,
// CGRAM and OAM data go through $2118/$2119, $2122 and $2104) and ppu_read ($2134-$213F). The
// frame driver calls ppu_latch_overscan and ppu_start_vblank before each frame's run and, after
// it, replays the journal (ppu_journal.h) and calls ppu_render_line for lines 1-224. Lines are
// drawn into the host buffer given by ppu_set_output: 32-bit pixels (red in bits 16-23), rows
// of 256 + 2 x extra width, screen column 0 at host column extra width, row line - 1; the
// buffer must hold a row for every line rendered. ppu_write_png saves that buffer.
//
// Position of the beam: the picture processor never includes the console (the console
// includes it). The console installs a `PpuConsoleHooks` table with `ppu_set_console_hooks`;
// every hook may be null, and the defaults below apply then:
//   own_ppu        the console's own picture processor (journal records only its writes; null:
//                  every picture processor counts as the console's own)
//   line()         current console line 0-261 (default 0); stamps journal entries
//   position()     position in the line in master cycles 0-1,363 (default 0); $2137 latching
//   wrio_latch()   WRIO bit 7 (default 1); $2137 latches only while it is set
//   frame()        the runtime's frame counter (default 0); write-log and render stamps
//   hdmaen()       the console's HDMAEN value, stored in each journal snapshot (default 0)
// `ppu_hv_latch_hook`, when set, fills the H and V counter latches on a $2137 latch instead of
// position() / 4 and line(). `ppu_vram_write_notify_hook` (the port layer's VRAM watch) is
// called with the 15-bit word address after every VRAM data write.
//
// Memory behind the ports: this unit notices its own stores into `vram`, `cgram` and `oam` as
// they are made. Code that writes those arrays directly is noticed at the next render pass (and
// at the heartbeat's count): it must not write them between the lines of a pass.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;
struct HdMode7Capture;
struct PpuTrack;

// The 64-byte register block. Its layout is a saved format ("PPU0" and the journal snapshot).
struct PpuRegs {
  uint8_t inidisp;   // 0  $2100
  uint8_t obsel;     // 1  $2101
  uint8_t oamaddl;   // 2  $2102
  uint8_t oamaddh;   // 3  $2103
  uint8_t bgmode;    // 4  $2105
  uint8_t mosaic;    // 5  $2106
  uint8_t bgsc[4];   // 6  $2107-$210A
  uint16_t bgnba;    // 10 BG12NBA low byte, BG34NBA high byte
  uint8_t m7sel;     // 12 $211A
  uint8_t setini;    // 13 $2133
  uint16_t hofs[4];  // 14 BG1HOFS-BG4HOFS (10 bits)
  uint16_t vofs[4];  // 22 BG1VOFS-BG4VOFS (10 bits)
  int16_t m7a, m7b, m7c, m7d;  // 30-37
  uint16_t m7x, m7y;           // 38, 40 (13 bits)
  uint16_t m7hofs, m7vofs;     // 42, 44 (13 bits)
  uint16_t coldata;            // 46 fixed colour, BGR 5-5-5
  uint8_t wsel[4];             // 48 W12SEL, W34SEL, WOBJSEL, 0 (the window-select word)
  uint8_t wh[4];               // 52 WH0-WH3
  uint8_t wbglog, wobjlog;     // 56
  uint8_t tm, ts, tmw, tsw;    // 58
  uint8_t cgadsub;             // 62
  uint8_t cgwsel;              // 63
};
static_assert(sizeof(PpuRegs) == 64, "register block is a saved format");

// Access latches and the sprite motion cache as the runtime state record stores them.
struct PpuLatchBlock {
  uint8_t bytes[956];
};

// Per-object history across frames; kept only so that save states carry it.
struct PpuMotionCache {
  int16_t line;  // line last seen, -1 = invalid
  int16_t prev_x[128];
  uint32_t key[128];
  uint8_t valid[128];
  uint8_t counter[128];
};

struct PpuWsRect {
  uint8_t first_line, end_line;
  uint16_t first_col, end_col;
  uint8_t set;
};

// A host-drawn sprite that takes part in the OBJ layer like an OAM object.
struct OverlaySprite {
  int32_t x;
  int32_t y;
  uint16_t width;
  uint16_t height;
  uint16_t stride;
  uint8_t priority;
  uint8_t color_math;
  int8_t order;
  uint8_t zero[3];
  uint32_t sequence;
  const uint16_t* pixels;
};

constexpr int kPpuLineCols = 1344;  // columns -544 .. 799
constexpr int kPpuLineOrigin = 544;  // buffer index of screen column 0
constexpr int kPpuMaxExtra = 272;

// `ppu_render_flags` bits.
constexpr uint32_t kPpuRenderWholeLine = 1u << 0;
constexpr uint32_t kPpuRenderNoSpriteLimit = 1u << 3;

struct PpuState {
  PpuRegs r;

  // Access latches.
  uint16_t vram_addr;
  uint16_t vram_buffer;
  uint8_t vram_inc_high;
  uint8_t vram_remap;
  uint8_t vram_step;
  uint8_t cg_addr, cg_phase, cg_low;
  uint8_t oam_addr, oam_high, oam_phase, oam_low;
  uint8_t time_over, range_over;
  uint8_t scroll_latch, fine_latch;
  uint8_t m7_latch;
  uint8_t mosaic_origin;
  int32_t m7_line_x, m7_line_y;
  uint16_t h_latch, v_latch;
  uint8_t h_phase, v_phase, counter_latched;
  uint8_t field, overscan_latch, interlace_latch;

  // Widescreen settings.
  uint16_t ws_extra, ws_left, ws_right;
  uint8_t ws_third;
  uint16_t ws_vis_start, ws_vis_end;
  PpuWsRect ws_rect[4];

  // Renderer caches.
  uint8_t mosaic_table[256];
  uint8_t mosaic_cached;  // size the table was built for, 0 = never
  uint8_t bright_add[63];
  uint8_t bright_half[64];
  int16_t bright_cached;  // -1 = never
  // Host colour and split components (r | g << 8 | b << 16) of every CGRAM entry, rebuilt when
  // CGRAM (compared with the copy they were built from) or the brightness changes.
  uint32_t colour_lut[256];
  uint32_t colour_split[256];
  uint16_t lut_cgram[256];
  int16_t lut_bright;  // -1 = never
  // Per-object X and size, rebuilt each frame and when OAM, OBSEL or the right extent change.
  int16_t obj_x[128];
  uint8_t obj_size[128];
  uint64_t obj_lines[256][2];  // per sprite line, the objects whose rows cover it
  uint32_t obj_cache_oam;
  int32_t obj_cache_key;  // -1 = never
  PpuMotionCache motion;
  uint8_t line_has_sprites;
  uint16_t main_line[kPpuLineCols];
  uint16_t sub_line[kPpuLineCols];
  uint16_t obj_line[kPpuLineCols];

  // Host output.
  uint32_t* pixels;
  uint32_t pitch;
  uint32_t ppu_render_flags;

  // Attachments.
  HdMode7Capture* m7hd;
  const OverlaySprite* overlay;
  int overlay_count;
  // The host sprites' colours and the keys that order them against objects, for the line being
  // drawn: outside [host_dirty_lo, host_dirty_hi) (buffer indices) they hold no colour (0) and no
  // key (all ones) while `host_clean` is set; a reset clears the flag and the next line with host
  // sprites clears them whole.
  uint16_t host_colour[kPpuLineCols];
  uint64_t host_key[kPpuLineCols];
  int16_t host_dirty_lo, host_dirty_hi;
  uint8_t host_clean;
  uint8_t line_hosts;  // the line being drawn holds host sprites (its host colours may be set)

  uint32_t vram_writes;
  uint32_t oam_writes;

  // Change tracking and the rendered lines kept for reuse (ppu_track.cpp); owned by this
  // picture processor, kept across resets, null in a record not made by ppu_create.
  PpuTrack* track;

  uint16_t cgram[256];
  uint8_t oam[544];
  uint16_t vram[32768];
};

struct PpuWriteLogEntry {
  uint32_t frame;
  int16_t line;
  uint16_t address;
  uint8_t value;
  uint8_t source;
  uint8_t pad[2];
};
static_assert(sizeof(PpuWriteLogEntry) == 12, "write log entry is 12 bytes");

constexpr uint32_t kPpuWriteLogSize = 131072;

struct PpuConsoleHooks {
  PpuState* own_ppu;
  int (*line)();
  int (*position)();
  uint8_t (*wrio_latch)();
  uint32_t (*frame)();
  uint8_t (*hdmaen)();
};

// Process-wide state.
extern uint8_t ppu_write_source;  // 0 CPU, 1 general DMA, 2 HDMA, 3 journal replay
extern uint8_t ppu_layer_mask;    // bits 0-3 BG1-BG4, 4 OBJ
extern void (*ppu_hv_latch_hook)(uint16_t* h, uint16_t* v);
extern void (*ppu_vram_write_notify_hook)(uint16_t word_address);
struct PpuRenderStamp {
  uint32_t line_plus_one;
  uint32_t frame;
};
extern PpuRenderStamp render_line_stamp;

void ppu_set_console_hooks(const PpuConsoleHooks* hooks);  // null: all defaults
const PpuConsoleHooks* ppu_console_hooks();

// Lifecycle.
PpuState* ppu_create();
void ppu_destroy(PpuState* ppu);
void ppu_reset(PpuState* ppu);
void ppu_set_output(PpuState* ppu, uint32_t* pixels, uint32_t pitch_bytes, uint32_t flags);
void ppu_state(PpuState* ppu, StateStream* s);
void ppu_after_state_load(PpuState* ppu);
void ppu_capture_latches(const PpuState* ppu, PpuLatchBlock* block);
void ppu_restore_latches(PpuState* ppu, const PpuLatchBlock* block);

// Register interface: $2100-$2133 writes (low byte of the address), $2134-$213F reads.
void ppu_write(PpuState* ppu, uint8_t reg, uint8_t value);
uint8_t ppu_read(PpuState* ppu, uint16_t address);
uint16_t ppu_vram_address(const PpuState* ppu);
// The data ports a general DMA run may feed whole: $2104 (OAM), $2118/$2119 (VRAM), $2122 (CGRAM).
bool ppu_data_port(uint8_t reg);
// N bytes as N calls of ppu_write would take them: byte k read from src + k * step (step -1, 0
// or 1) and written to register regs[(unit + k) & 3], each one of the data ports. The same
// memory, latches, address steps, counters and journal records.
void ppu_write_data_run(PpuState* ppu, const uint8_t regs[4], unsigned unit, const uint8_t* src, int step,
                        uint32_t n);

// Frame driver entry points.
void ppu_latch_overscan(PpuState* ppu);
void ppu_start_vblank(PpuState* ppu);
void ppu_render_progress(uint32_t* frame, int32_t* line);
void ppu_render_line(PpuState* ppu, int line);

// Write log.
void ppu_write_log_append(uint16_t address, uint8_t value);
uint32_t ppu_write_log_query(uint32_t frame, PpuWriteLogEntry* entries, uint32_t capacity, int* truncated);
uint32_t ppu_write_log_count();

// Widescreen extension and host sprites.
void ppu_set_extra_width(PpuState* ppu, int n);
void ppu_set_widescreen_extent(PpuState* ppu, int left, int right, int third);
void ppu_set_widescreen_rect(PpuState* ppu, int layer, int first_line, int end_line, int first_col, int end_col);
void ppu_set_overlay_sprites(PpuState* ppu, const OverlaySprite* list, int count);
void ws_bg_mirror_write(uint16_t word_address, uint16_t word);

// Line reuse: a line whose every input is what it was when the same line was last drawn is
// not drawn again; its saved pixels are written back into the output row and the flags its
// sprite pass set are set again. Exact, so on by default; off draws every line.
void ppu_set_line_reuse(bool on);
uint64_t ppu_lines_reused();  // process-wide count of lines not drawn again
// Process-wide count of lines drawn (neither reused nor skipped for want of a picture).
uint64_t ppu_lines_drawn();
// Process-wide count of output rows written with pixels that may differ from those in them: a
// drawn line, or a reused line's pixels put back into a row that no longer held them (a reused
// line whose row still holds its pixels writes nothing). While it stands still, no output
// buffer changed, save by the host's own writes, which it reports with ppu_output_changed.
uint64_t ppu_rows_written();
// The host wrote into the output buffer itself: every reused line puts its pixels back.
void ppu_output_changed(PpuState* ppu);
// Palette patch: the whole-line renderer's colour tables take colour RAM's changed entries
// alone rather than being made again whole when any entry changed. Exact, so on by default.
void ppu_set_palette_patch(bool on);
uint64_t ppu_palette_patches();  // process-wide count of lines whose tables were patched
// Row decode: the per-pixel renderer decodes a background's tile row once per line and keeps
// its colour numbers, rather than reading its planes again for every pixel. Exact, so on by
// default.
void ppu_set_row_decode(bool on);
uint64_t ppu_rows_reused();  // process-wide count of pixels taken from a kept row
// Non-zero words of colour RAM and video RAM, as counting them would give.
void ppu_nonzero_words(PpuState* ppu, uint32_t* cgram_nz, uint32_t* vram_nz);
// One whole word stored at the VRAM address latch, which then steps by the increment (the
// runtime's word-write path: no remapping, no journal).
void ppu_vram_word_write(PpuState* ppu, uint16_t word);

// Host frame width in pixels (256 + 2 x extra width).
inline int ppu_frame_width(const PpuState* ppu) { return 256 + 2 * ppu->ws_extra; }
// Writes the host frame (224 rows of the frame width) as an RGB PNG. False on failure.
bool ppu_write_png(const PpuState* ppu, const char* path);
