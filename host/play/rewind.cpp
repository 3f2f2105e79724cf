/*
 * Keeps a ring of g_depth in-memory save states, one taken every g_interval guest frames, and lets
 * the player step back through them and resume from one. rewind_init sizes the ring from the
 * environment or the stored settings. rewind_capture measures the state's size once, clears the
 * head slot and starts it sharing every page of the newest slot, then writes the state through
 * paged_transfer, so only pages whose bytes differ get their own copy. Each slot's thumbnail is
 * sampled lazily from the last picture handed over. Browsing only moves g_position; commit joins
 * the chosen slot's pages, loads them and drops the newer slots.
 */
#include "host/play/rewind.h"

#include "common/state_stream.h"
#include "host/play/overlay_draw.h"
#include "host/play/savestate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The first snapshot is written into a scratch buffer of this size to learn its length; while that
// write yields 0, g_size stays 0 and the measurement is tried again at the next interval.
constexpr uint64_t kMeasureBytes = 2u << 20;
// Six filmstrip tiles of 72 x 63, placed 78 pixels apart from x = 12, so the sixth spans x = 402
// to 474.
constexpr int kTiles = 6, kTileW = 72, kTileH = 63;

// A snapshot is held in pages; a page whose bytes a newer snapshot writes alike is shared with it
// (counted by REFS), so memory a game leaves alone between snapshots is held and written once.
constexpr uint64_t kPageBytes = 4096;
// Allocated with malloc, so nothing is constructed; page_new sets refs, and bytes keep whatever
// they held before.
struct Page {
  // The number of slots whose page lists hold this page; above 1 the page may not be written in
  // place.
  uint32_t refs;
  uint8_t bytes[kPageBytes];
};

// A slot's pages cover LENGTH rounded up to whole pages; VALID is set only after a complete write,
// and the thumbnail array survives slot_clear.
struct RewindSlot {
  std::vector<Page*> pages;
  uint64_t length = 0;
  uint32_t thumb[kRewindThumbW * kRewindThumbH];
  uint32_t has_thumb = 0;
  uint32_t valid = 0;
};

// Pages let go of, kept for the next snapshots (at most a snapshot's worth).
std::vector<Page*> g_spare;
// Pages with a nonzero count, spare pages excluded; rewind_status reports it as held_bytes.
uint64_t g_pages_held = 0;

// Takes a spare page before calling malloc; returns null only when malloc fails.
Page* page_new() {
  Page* page;
  if (!g_spare.empty()) {
    page = g_spare.back();
    g_spare.pop_back();
  } else {
    page = static_cast<Page*>(malloc(sizeof(Page)));
    if (!page) return nullptr;
  }
  page->refs = 1;
  ++g_pages_held;
  return page;
}

// At the last reference the page goes to g_spare while that list is below SPARE_CAP, and is freed
// otherwise.
void page_release(Page* page, uint64_t spare_cap) {
  if (--page->refs) return;
  --g_pages_held;
  if (g_spare.size() < spare_cap)
    g_spare.push_back(page);
  else
    free(page);
}

// A snapshot written into a slot that starts out sharing every page of the one before: a write
// of bytes the shared page already holds changes nothing, any other takes the page for the slot
// alone first.
struct PagedWriter {
  StateStream stream;  // first: the stream's transfer finds the writer from it
  RewindSlot* slot;
  uint64_t spare_cap;
};

// Writes SIZE bytes at the stream position across page boundaries. For example, position 4090 and
// size 10 give end 4100: 6 bytes land at offset 4090 of page 0, then 4 bytes at offset 0 of page
// 1. Any failure sets s->failed, and later calls then do nothing.
void paged_transfer(StateStream* s, void* p, size_t size) {
  if (s->failed) return;
  auto* w = reinterpret_cast<PagedWriter*>(s);
  std::vector<Page*>& pages = w->slot->pages;
  uint64_t position = s->position;
  const uint64_t end = position + size;
  // Rejects a write that would wrap around or run past kStateMaxBytes.
  if (end < position || end > kStateMaxBytes) {
    s->failed = 1;
    return;
  }
  // A slot started from the newest's pages grows here only when this state runs longer than that
  // one.
  while (pages.size() * kPageBytes < end) {
    Page* page = page_new();
    if (!page) {
      s->failed = 1;
      return;
    }
    pages.push_back(page);
  }
  const uint8_t* from = static_cast<const uint8_t*>(p);
  while (position < end) {
    Page*& page = pages[position / kPageBytes];
    const uint64_t at = position % kPageBytes;
    const uint64_t n = end - position < kPageBytes - at ? end - position : kPageBytes - at;
    // A shared page with equal bytes is passed over; otherwise the slot takes a private copy
    // before writing.
    if (page->refs > 1) {
      if (memcmp(page->bytes + at, from, n) == 0) {
        position += n;
        from += n;
        continue;
      }
      Page* own = page_new();
      if (!own) {
        s->failed = 1;
        return;
      }
      // The whole page is copied so that bytes outside this write keep the shared content.
      memcpy(own->bytes, page->bytes, kPageBytes);
      page_release(page, w->spare_cap);
      page = own;
    }
    memcpy(page->bytes + at, from, n);
    position += n;
    from += n;
  }
  s->position = end;
}

// Filled by rewind_configure and read only by rewind_init; 0 for depth or interval means none was
// given.
struct Settings {
  bool enabled = true;
  int depth = 0, interval = 0;
} g_settings;

RewindSlot* g_ring = nullptr;
// G_HEAD is the slot the next snapshot goes into, G_COUNT the number of snapshots held (at most
// g_depth), G_SINCE the frames since the last one; G_SIZE stays 0 until measured.
int g_depth = 60, g_interval = 6;
int g_head = 0, g_count = 0, g_since = 0;
uint64_t g_size = 0;
bool g_browsing = false;
// Browsing position counted back from the newest snapshot, which is 0.
int g_position = 0;
// The picture handed over last, made into a thumbnail only when a snapshot takes it (most
// pictures are drawn over before one does), straight into that snapshot's slot. `g_thumb_slot`
// is the slot holding the newest thumbnail, which a snapshot taken with no new picture shares.
const uint32_t* g_thumb_source = nullptr;
int g_thumb_source_w = 0, g_thumb_source_h = 0;
int g_thumb_slot = -1;

// Point-samples the handed-over picture into 128 x 112 and forces alpha opaque. A 256-wide picture
// takes every other pixel; a 512-wide one takes column[x] = 512x/128 = 4x. Rows are picked as
// height * y / 112.
void thumb_from_source(uint32_t* thumb) {
  const int width = g_thumb_source_w, height = g_thumb_source_h;
  int column[kRewindThumbW];
  for (int x = 0; x < kRewindThumbW; ++x) column[x] = width * x / kRewindThumbW;
  for (int y = 0; y < kRewindThumbH; ++y) {
    const uint32_t* row = g_thumb_source + (long)(height * y / kRewindThumbH) * width;
    uint32_t* out = thumb + y * kRewindThumbW;
    if (width == 2 * kRewindThumbW) {
      for (int x = 0; x < kRewindThumbW; ++x) out[x] = row[2 * x] | 0xFF000000u;  // every other pixel
    } else {
      for (int x = 0; x < kRewindThumbW; ++x) out[x] = row[column[x]] | 0xFF000000u;
    }
  }
  // Clearing the source makes a later snapshot with no new picture copy this thumbnail instead of
  // sampling again.
  g_thumb_source = nullptr;
}
// Filmstrip buffer redrawn by every rewind_browse_picture call; the pointer it hands out stays
// valid after the call.
uint32_t g_picture[kRewindPictureW * kRewindPictureH];
bool g_initialised = false, g_enabled = true;

// A decimal switch when present and not empty.
bool env_int(const char* name, long* value) {
  const char* v = getenv(name);
  if (!v || !*v) return false;
  *value = strtol(v, nullptr, 10);
  return true;
}

// Maps any index, negative included, into the ring; with depth 60, -1 becomes 59.
int wrap(int index) { return ((index % g_depth) + g_depth) % g_depth; }

// At most a snapshot's worth of pages is kept for reuse.
uint64_t spare_cap() { return g_size / kPageBytes + 1; }

void slot_clear(RewindSlot& slot) {
  for (Page* page : slot.pages) page_release(page, spare_cap());
  slot.pages.clear();
  slot.length = 0;
  slot.valid = 0;
}

// Position 0 maps to g_head - 1, the slot written last.
RewindSlot* selected() {
  if (!g_ring || g_position < 0 || g_position >= g_count) return nullptr;
  return &g_ring[wrap(g_head - g_position - 1)];
}

}  // namespace

// Takes effect only at the next rewind_init.
void rewind_configure(bool enabled, int depth, int interval) {
  g_settings.enabled = enabled;
  if (depth > 0) g_settings.depth = depth;
  if (interval > 0) g_settings.interval = interval;
}

void rewind_init() {
  if (g_initialised) return;
  g_initialised = true;
  const char* off = getenv("QUARTZLINE_REWIND");
  // A QUARTZLINE_REWIND value starting with '0' turns rewind off, as does the disabled setting.
  if (!g_settings.enabled || (off && off[0] == '0')) {
    g_enabled = false;
    return;
  }
  long v;
  // Depth is clamped to 4..240 from either source, with 60 as the default; an environment value of
  // 2 becomes 4.
  if (env_int("QUARTZLINE_REWIND_DEPTH", &v))
    g_depth = v <= 3 ? 4 : (v > 240 ? 240 : (int)v);
  else
    g_depth = g_settings.depth > 0 ? (g_settings.depth > 240 ? 240 : (g_settings.depth < 4 ? 4 : g_settings.depth)) : 60;
  // Interval is clamped to 1..60, default 6; with depth 60 the printed history is 6 * 60 / 60 =
  // 6.0 seconds.
  if (env_int("QUARTZLINE_REWIND_INTERVAL", &v))
    g_interval = v <= 0 ? 1 : (v > 60 ? 60 : (int)v);
  else
    g_interval = g_settings.interval > 0 ? (g_settings.interval > 60 ? 60 : g_settings.interval) : 6;
  // With nothrow, a failed allocation turns rewind off instead of throwing.
  g_ring = new (std::nothrow) RewindSlot[(size_t)g_depth];
  if (!g_ring) {
    fprintf(stderr, "[snes_rewind] could not allocate %d slots; disabled\n", g_depth);
    g_enabled = false;
    return;
  }
  fprintf(stderr, "[snes_rewind] %d snapshots every %d frames (%.1fs of history)\n", g_depth, g_interval,
          g_interval * g_depth / 60.0);
}

// Slots are cleared before the ring is deleted so their pages pass through g_spare and are freed
// with it. g_enabled returns to true so the next rewind_init rereads the settings.
void rewind_reset() {
  if (g_ring)
    for (int i = 0; i < g_depth; ++i) slot_clear(g_ring[i]);
  delete[] g_ring;
  g_ring = nullptr;
  for (Page* page : g_spare) free(page);
  g_spare.clear();
  g_head = g_count = g_position = g_since = 0;
  g_size = 0;
  g_thumb_source = nullptr;
  g_thumb_slot = -1;
  g_enabled = true;
  g_browsing = false;
  g_initialised = false;
}

// Nothing is captured while browsing, so the ring and the positions it shows stay fixed.
void rewind_capture() {
  if (!g_enabled || !g_ring || g_browsing) return;
  if (++g_since < g_interval) return;
  g_since = 0;
  if (g_size == 0) {
    uint8_t* scratch = static_cast<uint8_t*>(malloc(kMeasureBytes));
    uint64_t n = scratch ? savestate_write_memory_unsealed(scratch, kMeasureBytes) : 0;
    free(scratch);
    if (n == 0) return;
    g_size = n;
    fprintf(stderr, "[snes_rewind] snapshot is %zu bytes; ring is %.1f MB\n", (size_t)n,
            g_depth * (double)n / 1048576.0);
  }
  // When the ring is full, the head slot holds the oldest snapshot, which is dropped here.
  RewindSlot& slot = g_ring[g_head];
  slot_clear(slot);
  // The new snapshot starts as the newest one's pages.
  const RewindSlot& newest = g_ring[wrap(g_head - 1)];
  if (g_count > 0 && newest.valid) {
    slot.pages = newest.pages;
    for (Page* page : slot.pages) ++page->refs;
  }
  // The spare cap is fixed for the whole write.
  PagedWriter writer{StateStream{}, &slot, spare_cap()};
  writer.stream.transfer = paged_transfer;
  writer.stream.kind = kStateStreamMemory;
  writer.stream.direction = 1;
  const uint64_t n = savestate_write_stream_unsealed(&writer.stream);
  // A failed write leaves the head and the count as they were, so the next attempt reuses this
  // slot.
  if (n == 0) {
    slot_clear(slot);
    return;
  }
  // A snapshot shorter than the one it started from lets the rest go.
  const size_t used = (size_t)((n + kPageBytes - 1) / kPageBytes);
  while (slot.pages.size() > used) {
    page_release(slot.pages.back(), spare_cap());
    slot.pages.pop_back();
  }
  slot.length = n;
  slot.valid = 1;
  // A pending picture is sampled into this slot. Otherwise the newest thumbnail is copied from its
  // slot, unless it already lives in this slot's untouched array.
  if (g_thumb_source) {
    thumb_from_source(slot.thumb);
    g_thumb_slot = g_head;
  } else if (g_thumb_slot >= 0 && g_thumb_slot != g_head) {
    memcpy(slot.thumb, g_ring[g_thumb_slot].thumb, sizeof slot.thumb);
    g_thumb_slot = g_head;
  }
  slot.has_thumb = g_thumb_slot >= 0 ? 1 : 0;
  // The count stops at g_depth; from then on, each capture overwrites the oldest slot.
  g_head = (g_head + 1) % g_depth;
  if (g_count < g_depth) ++g_count;
}

// Only the pointer is kept; the pixels are read at the next capture, and a later call replaces
// them.
void rewind_thumb_from_picture(const uint32_t* pixels, int width, int height) {
  if (!g_enabled || !g_ring || !pixels || width <= 0 || height <= 0 || g_browsing) return;
  g_thumb_source = pixels;
  g_thumb_source_w = width;
  g_thumb_source_h = height;
}

bool rewind_thumb_taken() { return g_thumb_slot >= 0 || g_thumb_source; }

// Fails below 2 snapshots, so there is always an older one to step to.
bool rewind_browse_open() {
  if (!g_enabled || !g_ring || g_count < 2) return false;
  g_browsing = true;
  g_position = 0;
  return true;
}

bool rewind_browsing() { return g_browsing; }

// Negative moves one older, which raises g_position; the result is clamped to 0..g_count-1.
void rewind_browse_step(int direction) {
  if (!g_browsing) return;
  g_position += direction < 0 ? 1 : -1;
  if (g_position > g_count - 1) g_position = g_count - 1;
  if (g_position < 0) g_position = 0;
}

void rewind_browse_cancel() {
  g_browsing = false;
  g_position = 0;
}

// Browsing ends before the load whether or not it succeeds. The pages are joined into one buffer,
// with the last page possibly partial, then sealed and loaded.
bool rewind_browse_commit() {
  if (!g_browsing) return false;
  RewindSlot* slot = selected();
  g_browsing = false;
  if (!slot || !slot->valid) return false;
  std::vector<uint8_t> state((size_t)slot->length);
  for (uint64_t at = 0; at < slot->length; at += kPageBytes)
    memcpy(state.data() + at, slot->pages[at / kPageBytes]->bytes,
           (size_t)(slot->length - at < kPageBytes ? slot->length - at : kPageBytes));
  savestate_seal_memory(state.data(), slot->length);
  if (!savestate_load_memory(state.data(), slot->length)) {
    fprintf(stderr, "[snes_rewind] snapshot %d refused; staying put\n", g_position);
    return false;
  }
  // Drops the newer snapshots: with head 10 and position 3, the loaded slot is 6 and the new head
  // is 7, so slot 6 is again the newest. Resetting g_since puts the next snapshot a full interval
  // later.
  g_count -= g_position;
  g_head = wrap(g_head - g_position);
  g_position = 0;
  g_since = 0;
  return true;
}

bool rewind_browse_picture(const uint32_t** pixels, int* width, int* height) {
  if (!g_browsing) {
    if (pixels) *pixels = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
    return false;
  }
  uint32_t* p = g_picture;
  const int W = kRewindPictureW, H = kRewindPictureH;
  overlay_fill_rect(p, W, H, 0, 0, W, H, 0xE0101014);
  overlay_text(p, W, H, 12, 10, "REWIND", 0xFFFFD24D, 2);
  char text[32];
  rewind_time_text(g_interval, g_position, text, sizeof text);
  overlay_text(p, W, H, 500 - 16 * (int)strlen(text), 10, text, 0xFFE2E5EB, 2);
  overlay_fill_rect(p, W, H, 12, 30, 488, 4, 0xFF303030);
  if (g_count > 1) {
    // The bar shrinks as the position gets older; with count 11 and position 5, 488 - 5 * 488 / 10
    // = 244 pixels are filled, and never fewer than 2.
    int filled = 488 - g_position * 488 / (g_count - 1);
    if (filled < 2) filled = 2;
    overlay_fill_rect(p, W, H, 12, 30, filled, 4, 0xFFE0E0E0);
  }
  overlay_fill_rect(p, W, H, 0, 132, 512, 44, 0xFF171B25);
  overlay_badge(p, W, H, 12, 145, 'A', 0xFF6BE06B);
  overlay_text(p, W, H, 36, 150, "SELECT", 0xFFE2E5EB, 1);
  overlay_badge(p, W, H, 120, 145, 'B', 0xFFFF6B6B);
  overlay_text(p, W, H, 144, 150, "BACK", 0xFFE2E5EB, 1);

  // Six tiles with the selection about four from the left, shifted so the window stays within the
  // snapshots; with count 20 and position 10, first is 7.
  int first = g_position - 3 > 0 ? g_position - 3 : 0;
  if (first + kTiles > g_count) first = g_count - kTiles;
  if (first < 0) first = 0;
  for (int j = 0; j < kTiles; ++j) {
    // Tile 0 shows the oldest (first + 5) and tile 5 the newest (first); positions past g_count
    // stay empty.
    int position = first + kTiles - 1 - j;
    if (position >= g_count) continue;
    const RewindSlot& slot = g_ring[wrap(g_head - position - 1)];
    int left = 12 + 78 * j;
    if (slot.has_thumb) {
      // The 128 x 112 thumbnail is point-sampled down to 72 x 63.
      for (int y = 0; y < kTileH; ++y)
        for (int x = 0; x < kTileW; ++x) {
          int px = left + x, py = 42 + y;
          if (px < W && py < H)
            p[py * W + px] = slot.thumb[(y * kRewindThumbH / kTileH) * kRewindThumbW + x * kRewindThumbW / kTileW] |
                             0xFF000000u;
        }
    } else {
      overlay_fill_rect(p, W, H, left, 42, kTileW, kTileH, 0xFF202028);
    }
    bool chosen = position == g_position;
    // The frame sits one pixel outside the tile; the selected tile's frame is white and 2 pixels
    // thick.
    overlay_frame_thick(p, W, H, 11 + 78 * j, 41, 74, 65, chosen ? 0xFFFFFFFF : 0xFF404048, chosen ? 2 : 1);
  }
  if (pixels) *pixels = g_picture;
  if (width) *width = W;
  if (height) *height = H;
  return true;
}

// Interval 6 at position 5 gives 0.5, which prints "-0.5S". Tenths are rounded, so 1.96 gives
// tenths 10, which carries into "-2.0S".
void rewind_time_text(int interval, int position, char* out, int size) {
  float t = (float)interval * (float)position / 60.0f;
  int whole = (int)t;
  int tenths = (int)((t - (float)whole) * 10.0f + 0.5f);
  if (tenths == 10) {
    ++whole;
    tenths = 0;
  }
  snprintf(out, (size_t)size, "-%d.%dS", whole, tenths);
}

// held_bytes counts each shared page once, at 4096 bytes.
RewindStatus rewind_status() {
  return RewindStatus{g_enabled, g_initialised, g_depth, g_interval, g_count, g_position, g_size,
                      g_pages_held * kPageBytes};
}
