// High-resolution Mode 7 capture: while a frame renders, record per line what a GPU renderer
// needs to redraw the Mode 7 plane at a higher resolution, then fit each matrix element of a
// perspective plane (its reciprocal as a straight line in the line number) and publish the
// frame's model after its last line.
#pragma once
#include <cstddef>
#include <cstdint>

struct PpuState;

constexpr uint32_t kM7hdMaxSnapshots = 512;
constexpr uint32_t kM7hdMaxTileMaps = 16;
constexpr size_t kM7hdTileMapBytes = 524304;

struct HdMode7Snapshot {
  uint64_t key;  // FNV-1a 64 of the VRAM words
  uint8_t vram[65536];
};

struct HdMode7LineRecord {
  uint32_t native_row[2048];
  uint16_t sprite_entries[1024];
  uint16_t sprite_colours[1024];
  uint16_t palette[256];
  uint8_t column_masks[1024];
  uint8_t native_overrides[1024];
  int32_t transform[6];  // origin X, origin Y, step X/pixel, step Y/pixel, step X/line, step Y/line
  int16_t column_offset;
  int16_t left_edge, right_edge;
  uint16_t snapshot;
  uint16_t fixed_colour;
  uint8_t kind;  // 0 none, 1 native row only, 3 stored affine, 4 Mode 7 line
  uint8_t m7sel, brightness, cgwsel, cgadsub;
  double affine[8];
  double matrix[4];
  double centre_scroll[4];  // M7X, M7Y, horizontal scroll, vertical scroll
  double fit[8];            // intercepts A-D, then slopes A-D
  uint16_t line_number;
  uint16_t group_key;
  uint8_t fit_flags;
  uint8_t layer_flags;  // bit 0 direct colour, bit 1 EXTBG
  uint8_t tilemap_layer;
  uint8_t tilemap_flags;
  uint32_t tilemap_size;
  uint32_t tilemap_offset;
  uint8_t reserved[8];
};
static_assert(sizeof(HdMode7LineRecord) == 15104, "line record is 15,104 bytes");

struct HdMode7Model {
  uint32_t row_width;
  uint32_t line_count;
  uint32_t snapshot_count;
  HdMode7Snapshot* snapshots[kM7hdMaxSnapshots];
  uint32_t supersample;
  uint8_t finished;
  uint8_t overflow;
  HdMode7LineRecord* lines;
  uint32_t tilemap_count;
  uint8_t* tilemaps[kM7hdMaxTileMaps];
  const uint16_t* cache_vram;
  uint32_t cache_writes;
  int32_t cache_index;  // -1: no cached snapshot
};

struct HdMode7Capture {
  PpuState* ppu;
  HdMode7Model* building;
  HdMode7Model* published;
  uint32_t line_count;
  uint32_t row_width;
  int32_t last_line;
  uint32_t supersample;
  uint8_t failed;
  // Released models and VRAM snapshots are kept for the next frame, so that a running capture
  // does not allocate per frame.
  HdMode7Model* spare;
  HdMode7Snapshot* snapshot_pool[kM7hdMaxSnapshots];
  uint32_t snapshot_pool_count;
};

struct HdMode7Export {
  uint32_t row_width;
  uint32_t line_count;
  uint32_t snapshot_count;
  uint32_t zero0;
  const HdMode7LineRecord* lines;
  HdMode7Snapshot* const* snapshots;
  uint64_t total_bytes;
  uint32_t tilemap_count;
  uint32_t zero1;
  uint8_t* const* tilemaps;
  uint32_t supersample;
  uint32_t zero2;
};

HdMode7Capture* m7hd_create();
void m7hd_destroy(HdMode7Capture* capture);
bool m7hd_attach(HdMode7Capture* capture, PpuState* ppu, int lines);
bool m7hd_set_supersample(HdMode7Capture* capture, int factor);
void m7hd_reset(HdMode7Capture* capture);
const HdMode7Model* m7hd_model(const HdMode7Capture* capture);
bool m7hd_export(const HdMode7Model* model, HdMode7Export* out);
bool m7hd_transform_at(const HdMode7Model* model, uint32_t line_index, double fraction, double out[4]);
void m7hd_capture_line(HdMode7Capture* capture, PpuState* ppu, int line);
