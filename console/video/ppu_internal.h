// Renderer internals shared by the files of the picture processor; not for other folders.
#pragma once
#include <cstdint>

#include "console/video/ppu.h"

// Console hooks with their defaults applied.
int ppu_hook_line();
int ppu_hook_position();
uint8_t ppu_hook_wrio();
uint32_t ppu_hook_frame();
uint8_t ppu_hook_hdmaen();
PpuState* ppu_hook_own_ppu();

constexpr uint16_t kPpuEmptyEntry = 0x0500;

// One plane byte expanded to eight pixels, one byte each, leftmost pixel in the low byte
// (flipped: rightmost first). Or-ing shifted expansions of all planes gives eight colour
// indices at once.
struct PpuPlaneTables {
  uint64_t normal[256];
  uint64_t flipped[256];
};
extern const PpuPlaneTables g_ppu_planes;
inline const uint64_t* ppu_plane_table(bool flip) { return flip ? g_ppu_planes.flipped : g_ppu_planes.normal; }

// Window spans: ascending boundaries edge[0] .. edge[n] with one inside bit per span.
struct PpuSpans {
  int n;
  int16_t edge[8];
  uint8_t inside[7];
};

// Layer 0-3 BG1-BG4, 4 OBJ, 5 colour window; [left_end, right_end) is the layer's drawn range.
void ppu_window_spans(const PpuState* ppu, int layer, int left_end, int right_end, PpuSpans* out);
// Window test of the per-pixel path (no widescreen edge stretching).
bool ppu_window_test(const PpuState* ppu, int layer, int x);

// Tables.
void ppu_update_tables(PpuState* ppu);
inline int ppu_mosaic_size(const PpuState* ppu) { return (ppu->r.mosaic >> 4) + 1; }
// Brightness curve T(k) for one 5-bit component at brightness b.
inline uint8_t ppu_bright(int k, int b) {
  int q = (2 * k * b + 15) / 30;
  return (uint8_t)(q << 3 | q >> 2);
}

// Sprites. Draws line `line`'s objects and host sprites into the OBJ line buffer; true when any was drawn.
// With `draw` false it only evaluates them, for the range and time flags.
bool ppu_draw_sprites(PpuState* ppu, int line, bool draw = true);
// Whether host sprite sp is drawn on sprite line S (screen line - 1).
inline bool ppu_host_sprite_drawn(const OverlaySprite& sp, int S) {
  // The line first: most sprites handed over are not on a given line.
  return S >= sp.y && S < sp.y + sp.height && sp.pixels && sp.sequence != 0 && sp.priority <= 3 && sp.order >= 0 &&
         sp.stride >= sp.width;
}
// True when a host sprite that would be drawn covers sprite line S.
bool ppu_hosts_on_line(const PpuState* ppu, int S);
void ppu_motion_cache_update(PpuState* ppu);
void ppu_motion_cache_invalidate(PpuState* ppu);

// Mode 7 geometry shared by both renderers.
inline int32_t ppu_sx13(uint16_t v) { return (int32_t)((uint32_t)v << 19) >> 19; }
void ppu_m7_line_start(const PpuState* ppu, int yline, int32_t* x, int32_t* y);
// Texel at texture position (X, Y) in 1/256 texel; -1 when outside and transparent.
int ppu_m7_texel(const PpuState* ppu, int32_t x, int32_t y);
int32_t ppu_m7_fold(int32_t diff);

// Whole-line Mode 7 BG1 into a layer line (entries, 0 = transparent).
void ppu_m7_layer_line(PpuState* ppu, int line, int left_end, int right_end, uint16_t* out);

// Per-pixel path for one line.
void ppu_render_line_pixel(PpuState* ppu, int line);

// Offset-per-tile entry of BG3 at tile column c (>= 1): the two entries used by modes 2 and 6.
void ppu_opt_entries(const PpuState* ppu, int c, uint16_t* hentry, uint16_t* ventry);

// The line whose row a vertically mosaicked line L shows: blocks of s lines counted from the
// mosaic origin line (the frame's first line once line 0 has run, else the last MOSAIC write).
inline int ppu_mosaic_line(const PpuState* ppu, int line, int s) { return line - (line - ppu->mosaic_origin) % s; }

// Direct colour: BGR 5-5-5 of pixel c (bbgggrrr) with palette bits p (p2 p1 p0): red rrr p0 0,
// green ggg p1 0, blue bb p2 0 0. Palette bit 2 is blue's bit 2; one place higher it would land
// on the pixel's own low blue bit.
inline uint16_t ppu_direct_colour(int c, int p) {
  int r = (c & 7) << 2 | (p & 1) << 1;
  int g = ((c >> 3) & 7) << 2 | (p & 2);
  int b = ((c >> 6) & 3) << 3 | (p & 4);
  return (uint16_t)(r | g << 5 | b << 10);
}

// Widescreen helpers.
inline int ppu_left_end(const PpuState* ppu) { return -(int)ppu->ws_left; }
inline int ppu_right_end(const PpuState* ppu) { return 256 + ppu->ws_right; }
inline uint32_t* ppu_host_row(const PpuState* ppu, int line) {
  return (uint32_t*)((uint8_t*)ppu->pixels + (size_t)(line - 1) * ppu->pitch);
}

// HD Mode 7 capture of one rendered line.
void m7hd_capture_line(HdMode7Capture* capture, PpuState* ppu, int line);
void m7hd_reset_models(HdMode7Capture* capture);

// Memory behind the data ports, as the per-line journal keeps it: colour RAM words, video RAM
// words, object memory low-table words (two bytes) and high-table bytes.
enum PpuDataTarget : uint8_t { kPpuDataCgram = 0, kPpuDataVram = 1, kPpuDataOamLow = 2, kPpuDataOamHigh = 3 };
// The value at one place of that memory.
uint16_t ppu_data_load(const PpuState* ppu, uint8_t target, uint16_t index);
// Stores one value as a port write would, keeping what depends on that memory up to date.
void ppu_data_store(PpuState* ppu, uint8_t target, uint16_t index, uint16_t value);
// A data-port write about to change memory: journalled when made during the displayed lines.
void ppu_journal_data_write(PpuState* ppu, uint8_t target, uint16_t index, uint16_t before, uint16_t after);
// One kept data-port write: the line since vblank, the memory, the place and both values.
struct PpuDataWrite {
  uint16_t line;
  uint8_t target;
  uint8_t zero;
  uint16_t index;
  uint16_t before, after;
};
// Where the data-port writes of a run made at one moment go (a general DMA run: neither the
// line nor the journal's state moves within it), taken once for the run: appended in order
// while the bank has room, counted as its overflow after, as ppu_journal_data_write would.
struct PpuDataSink {
  PpuDataWrite* entries;
  uint32_t* count;
  uint32_t* overflow;
  uint32_t capacity;
  uint16_t line;
};
// False when ppu_journal_data_write would keep nothing made now.
bool ppu_journal_data_sink(const PpuState* ppu, PpuDataSink* sink);
inline void ppu_data_sink_write(const PpuDataSink& s, uint8_t target, uint16_t index, uint16_t before,
                                uint16_t after) {
  if (*s.count >= s.capacity) {
    (*s.overflow)++;
    return;
  }
  PpuDataWrite& e = s.entries[(*s.count)++];
  e.line = s.line;
  e.target = target;
  e.zero = 0;
  e.index = index;
  e.before = before;
  e.after = after;
}

// ---------------------------------------------------------------------------------------------
// Change tracking and line reuse (ppu_track.cpp)
//
// Every store into video RAM, colour RAM or object memory that this unit makes goes through the
// three store helpers below; a store that changes a value bumps that memory's generation and
// keeps a shadow copy and the non-zero count in step. A store of the value already there is not
// a change (a game that copies the same buffer every frame changes nothing). Memory written
// some other way (a poke straight into the arrays, a state load) differs from the shadow; the
// sync finds it, copies it and bumps the generation. The shadow is only ever updated together
// with a bump, so a generation always names one content.

// What a line's drawing reads besides memory, with the memory generations: equal keys, equal
// pixels and flags. Built field by field into a record without padding, compared whole.
struct PpuLineKey {
  PpuRegs r;
  uint64_t vram_gen, cgram_gen, oam_gen;
  uint32_t flags;
  uint16_t ws_extra, ws_left, ws_right, ws_vis_start, ws_vis_end;
  uint16_t rect_cols[8];
  uint8_t rect_lines[8];
  uint8_t rect_set[4];
  uint8_t mosaic_origin, field, layer_mask, has_pixels;
  uint8_t zero[2];
};
static_assert(sizeof(PpuLineKey) == 136, "line key has no padding");

constexpr int kPpuTrackLines = 240;
constexpr int kPpuTrackRowPixels = 256 + 2 * kPpuMaxExtra;

struct PpuLineRecord {
  PpuLineKey key;
  uint8_t state;  // 0 nothing, 1 key only (drawn once with it), 2 key and pixels
  uint8_t range_over, time_over;  // set by this line's sprite pass
  uint8_t has_sprites;
  uint8_t wrote_m7;  // the per-pixel path left the Mode 7 line start
  int32_t m7_x, m7_y;
  uint16_t c0, c1;  // host columns the line wrote
  uint8_t in_host;  // those pixels are in the output row: nothing wrote the row since
};

struct PpuTrack {
  uint64_t vram_gen, cgram_gen, oam_gen;
  uint32_t vram_nz, cgram_nz;  // non-zero words of the shadows
  uint16_t vram_shadow[32768];
  uint16_t cgram_shadow[256];
  uint8_t oam_shadow[544];
  // The render pass: reuse only inside a pass the frame driver opened with line 0 and whose
  // lines came in order; between those lines memory changes only through this unit's stores.
  uint8_t pass_open;
  uint8_t synced;  // memory compared with the shadows since the pass opened
  int16_t last_line;
  PpuLineRecord line[kPpuTrackLines];
  uint32_t* rows;  // kPpuTrackLines rows of kPpuTrackRowPixels, allocated on first use
  // The host sprites' part of each kept line's key: each host sprite the line draws, as handed
  // over, and the row of its pixels the line takes (empty on a line without any); the host can
  // rewrite its pixels unseen, so they are compared whole. `host_next` is the part of the line
  // being drawn, kept with its key.
  uint8_t* host_part[kPpuTrackLines];
  uint32_t host_len[kPpuTrackLines], host_cap[kPpuTrackLines];
  uint8_t* host_next;
  uint32_t host_next_len, host_next_cap;
  // The output buffer the lines' `in_host` speak of.
  uint32_t* out_pixels;
  uint32_t out_pitch;
};

PpuTrack* ppu_track_create();
void ppu_track_destroy(PpuTrack* t);
// Compares memory with the shadows; copies what differs and bumps those generations.
void ppu_track_sync(PpuState* ppu);
// After a reset: memory zeroed, every kept line forgotten.
void ppu_track_reset(PpuState* ppu);
// The output buffer set: another one than the kept lines' rows were put into has none of them.
void ppu_track_output(PpuState* ppu, uint32_t* pixels, uint32_t pitch);
// A line about to be drawn into the output row: the row will hold other pixels than the kept ones.
void ppu_track_row_drawn(PpuState* ppu, int line);

inline void ppu_vram_store(PpuState* ppu, uint16_t w, uint16_t word) {
  if (ppu->vram[w] == word) return;
  ppu->vram[w] = word;
  if (PpuTrack* t = ppu->track) {
    t->vram_gen++;
    t->vram_nz += (uint32_t)(word != 0) - (uint32_t)(t->vram_shadow[w] != 0);
    t->vram_shadow[w] = word;
  }
}
inline void ppu_cgram_store(PpuState* ppu, uint8_t i, uint16_t colour) {
  if (ppu->cgram[i] == colour) return;
  ppu->cgram[i] = colour;
  if (PpuTrack* t = ppu->track) {
    t->cgram_gen++;
    t->cgram_nz += (uint32_t)(colour != 0) - (uint32_t)(t->cgram_shadow[i] != 0);
    t->cgram_shadow[i] = colour;
  }
}
inline void ppu_oam_store(PpuState* ppu, uint16_t i, uint8_t v) {
  if (ppu->oam[i] == v) return;
  ppu->oam[i] = v;
  if (PpuTrack* t = ppu->track) {
    t->oam_gen++;
    t->oam_shadow[i] = v;
  }
}

// Line entry with reuse. Returns true when line L was written back from its kept pixels;
// otherwise *keep says what to keep after drawing it (0 nothing, 1 the key, 2 the key and the
// pixels: the line is being drawn a second time with the same key), and key holds the key.
bool ppu_line_reuse_try(PpuState* ppu, int line, PpuLineKey* key, int* keep);
// After drawing line L: its sprite pass's own flags, whether it left the Mode 7 line start and
// the host columns [c0, c1) it wrote.
void ppu_line_reuse_keep(PpuState* ppu, int line, const PpuLineKey& key, int keep, uint8_t range_over,
                         uint8_t time_over, bool wrote_m7, int c0, int c1);
// Line 0: a new render pass.
void ppu_line_reuse_pass(PpuState* ppu);
