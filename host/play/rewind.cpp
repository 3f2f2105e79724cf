#include "host/play/rewind.h"

#include "host/play/overlay_draw.h"
#include "host/play/savestate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kMeasureBytes = 2u << 20;
constexpr int kTiles = 6, kTileW = 72, kTileH = 63;

struct RewindSlot {
  uint8_t* state;
  uint64_t length;
  uint64_t capacity;
  uint32_t thumb[kRewindThumbW * kRewindThumbH];
  uint32_t has_thumb;
  uint32_t valid;
  uint32_t sealed;  // its closing checksum is in (computed when the player resumes from it)
};

struct Settings {
  bool enabled = true;
  int depth = 0, interval = 0;
} g_settings;

RewindSlot* g_ring = nullptr;
int g_depth = 60, g_interval = 6;
int g_head = 0, g_count = 0, g_since = 0;
uint64_t g_size = 0;
bool g_browsing = false;
int g_position = 0;
// The picture handed over last, made into a thumbnail only when a snapshot takes it (most
// pictures are drawn over before one does), straight into that snapshot's slot. `g_thumb_slot`
// is the slot holding the newest thumbnail, which a snapshot taken with no new picture shares.
const uint32_t* g_thumb_source = nullptr;
int g_thumb_source_w = 0, g_thumb_source_h = 0;
int g_thumb_slot = -1;

void thumb_from_source(uint32_t* thumb) {
  const int width = g_thumb_source_w, height = g_thumb_source_h;
  int column[kRewindThumbW];
  for (int x = 0; x < kRewindThumbW; ++x) column[x] = width * x / kRewindThumbW;
  for (int y = 0; y < kRewindThumbH; ++y) {
    const uint32_t* row = g_thumb_source + (long)(height * y / kRewindThumbH) * width;
    uint32_t* out = thumb + y * kRewindThumbW;
    for (int x = 0; x < kRewindThumbW; ++x) out[x] = row[column[x]] | 0xFF000000u;
  }
  g_thumb_source = nullptr;
}
uint32_t g_picture[kRewindPictureW * kRewindPictureH];
bool g_initialised = false, g_enabled = true;

// A decimal switch when present and not empty.
bool env_int(const char* name, long* value) {
  const char* v = getenv(name);
  if (!v || !*v) return false;
  *value = strtol(v, nullptr, 10);
  return true;
}

int wrap(int index) { return ((index % g_depth) + g_depth) % g_depth; }

RewindSlot* selected() {
  if (!g_ring || g_position < 0 || g_position >= g_count) return nullptr;
  return &g_ring[wrap(g_head - g_position - 1)];
}

}  // namespace

void rewind_configure(bool enabled, int depth, int interval) {
  g_settings.enabled = enabled;
  if (depth > 0) g_settings.depth = depth;
  if (interval > 0) g_settings.interval = interval;
}

void rewind_init() {
  if (g_initialised) return;
  g_initialised = true;
  const char* off = getenv("QUARTZLINE_REWIND");
  if (!g_settings.enabled || (off && off[0] == '0')) {
    g_enabled = false;
    return;
  }
  long v;
  if (env_int("QUARTZLINE_REWIND_DEPTH", &v))
    g_depth = v <= 3 ? 4 : (v > 240 ? 240 : (int)v);
  else
    g_depth = g_settings.depth > 0 ? (g_settings.depth > 240 ? 240 : (g_settings.depth < 4 ? 4 : g_settings.depth)) : 60;
  if (env_int("QUARTZLINE_REWIND_INTERVAL", &v))
    g_interval = v <= 0 ? 1 : (v > 60 ? 60 : (int)v);
  else
    g_interval = g_settings.interval > 0 ? (g_settings.interval > 60 ? 60 : g_settings.interval) : 6;
  g_ring = static_cast<RewindSlot*>(calloc((size_t)g_depth, sizeof(RewindSlot)));
  if (!g_ring) {
    fprintf(stderr, "[snes_rewind] could not allocate %d slots; disabled\n", g_depth);
    g_enabled = false;
    return;
  }
  fprintf(stderr, "[snes_rewind] %d snapshots every %d frames (%.1fs of history)\n", g_depth, g_interval,
          g_interval * g_depth / 60.0);
}

void rewind_reset() {
  if (g_ring)
    for (int i = 0; i < g_depth; ++i) free(g_ring[i].state);
  free(g_ring);
  g_ring = nullptr;
  g_head = g_count = g_position = g_since = 0;
  g_size = 0;
  g_thumb_source = nullptr;
  g_thumb_slot = -1;
  g_enabled = true;
  g_browsing = false;
  g_initialised = false;
}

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
  RewindSlot& slot = g_ring[g_head];
  if (!slot.state) {
    uint64_t capacity = g_size + g_size / 8 + 4096;
    slot.state = static_cast<uint8_t*>(malloc((size_t)capacity));
    if (!slot.state) return;
    slot.capacity = capacity;
  }
  uint64_t n = savestate_write_memory_unsealed(slot.state, slot.capacity);
  if (n == 0) {
    slot.valid = 0;
    return;
  }
  slot.length = n;
  slot.valid = 1;
  slot.sealed = 0;
  if (g_thumb_source) {
    thumb_from_source(slot.thumb);
    g_thumb_slot = g_head;
  } else if (g_thumb_slot >= 0 && g_thumb_slot != g_head) {
    memcpy(slot.thumb, g_ring[g_thumb_slot].thumb, sizeof slot.thumb);
    g_thumb_slot = g_head;
  }
  slot.has_thumb = g_thumb_slot >= 0 ? 1 : 0;
  g_head = (g_head + 1) % g_depth;
  if (g_count < g_depth) ++g_count;
}

void rewind_thumb_from_picture(const uint32_t* pixels, int width, int height) {
  if (!g_enabled || !g_ring || !pixels || width <= 0 || height <= 0 || g_browsing) return;
  g_thumb_source = pixels;
  g_thumb_source_w = width;
  g_thumb_source_h = height;
}

bool rewind_thumb_taken() { return g_thumb_slot >= 0 || g_thumb_source; }

bool rewind_browse_open() {
  if (!g_enabled || !g_ring || g_count < 2) return false;
  g_browsing = true;
  g_position = 0;
  return true;
}

bool rewind_browsing() { return g_browsing; }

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

bool rewind_browse_commit() {
  if (!g_browsing) return false;
  RewindSlot* slot = selected();
  g_browsing = false;
  if (!slot || !slot->valid) return false;
  if (!slot->sealed) {
    savestate_seal_memory(slot->state, slot->length);
    slot->sealed = 1;
  }
  if (!savestate_load_memory(slot->state, slot->length)) {
    fprintf(stderr, "[snes_rewind] snapshot %d refused; staying put\n", g_position);
    return false;
  }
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
    int filled = 488 - g_position * 488 / (g_count - 1);
    if (filled < 2) filled = 2;
    overlay_fill_rect(p, W, H, 12, 30, filled, 4, 0xFFE0E0E0);
  }
  overlay_fill_rect(p, W, H, 0, 132, 512, 44, 0xFF171B25);
  overlay_badge(p, W, H, 12, 145, 'A', 0xFF6BE06B);
  overlay_text(p, W, H, 36, 150, "SELECT", 0xFFE2E5EB, 1);
  overlay_badge(p, W, H, 120, 145, 'B', 0xFFFF6B6B);
  overlay_text(p, W, H, 144, 150, "BACK", 0xFFE2E5EB, 1);

  int first = g_position - 3 > 0 ? g_position - 3 : 0;
  if (first + kTiles > g_count) first = g_count - kTiles;
  if (first < 0) first = 0;
  for (int j = 0; j < kTiles; ++j) {
    int position = first + kTiles - 1 - j;
    if (position >= g_count) continue;
    const RewindSlot& slot = g_ring[wrap(g_head - position - 1)];
    int left = 12 + 78 * j;
    if (slot.has_thumb) {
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
    overlay_frame_thick(p, W, H, 11 + 78 * j, 41, 74, 65, chosen ? 0xFFFFFFFF : 0xFF404048, chosen ? 2 : 1);
  }
  if (pixels) *pixels = g_picture;
  if (width) *width = W;
  if (height) *height = H;
  return true;
}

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

RewindStatus rewind_status() {
  return RewindStatus{g_enabled, g_initialised, g_depth, g_interval, g_count, g_position, g_size};
}
