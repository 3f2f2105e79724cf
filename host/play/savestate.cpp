#include "host/play/savestate.h"

#include "common/capped_read.h"

#include "common/emulator_lock.h"
#include "common/hash.h"
#include "common/state_stream.h"
#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "console/devices/cart_records.h"
#include "console/devices/cartridge.h"
#include "console/devices/device_links.h"
#include "console/devices/dma.h"
#include "console/devices/snes_console.h"
#include "host/config/host_env.h"
#include "host/play/records_file.h"
#include "host/play/saves.h"
#include "host/play/state_menu.h"
#include "platform/fs.h"
#include "runtime/audio_output.h"
#include "runtime/cpu_state.h"
#include "runtime/frame_capture.h"
#include "runtime/startup.h"
#include "runtime/watchdog.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The envelope: "RSGUARD" and its form byte. Form 1 (states written before they named their
// game image) ends with the CRC-32 right after the payload; form 2 puts the image block between.
constexpr uint8_t kMagic[8] = {'R', 'S', 'G', 'U', 'A', 'R', 'D', 0x02};
constexpr uint8_t kMagicForm1[8] = {'R', 'S', 'G', 'U', 'A', 'R', 'D', 0x01};
constexpr uint64_t kHead = 48;
constexpr uint64_t kForm1Envelope = 52;
// The image block: the battery file's title (NUL-padded, 24 bytes), the image's CRC-32 and its
// SRAM size (u32 each), as the battery file's identity file names the image.
constexpr uint64_t kImageBlock = 32;
constexpr uint64_t kEnvelope = kForm1Envelope + kImageBlock;
constexpr uint32_t kPayloadVersion = 11;

uint64_t g_loads = 0;
char g_error[160];

bool fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(g_error, sizeof g_error, format, args);
  va_end(args);
  return false;
}

bool g_restoring = false;
// The S-DSP output ring and its counters while a rollback loads (ring, written, read).
uint8_t g_ring_aside[sizeof(DspState::ring) + 8];
// The live machine saved just before a real pass, so that a pass that fails halfway can be
// undone. Kept between loads: run-ahead loads every frame.
std::vector<uint8_t> g_rollback;

uint32_t get32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

bool has_dsp1() {
  SnesConsole* con = runtime_console();
  return con && con->cart && con->cart->dsp1;
}

const char* title_identity() {
  const GameInfo* info = runtime_game_info();
  return info && info->state_identity_fn ? info->state_identity_fn() : nullptr;
}

bool vetoed() {
  const GameInfo* info = runtime_game_info();
  return info && info->state_allowed_fn && !info->state_allowed_fn();
}

// The payload (header, console stream, title extension) into S; the caller holds the lock.
void write_payload(StateStream* s) {
  uint8_t header[8] = {'S', 'L', 'T', 'R', (uint8_t)kPayloadVersion, 0, 0, 0};
  if (has_dsp1()) memcpy(header, "SLP1", 4);
  s->transfer(s, header, 8);
  snes_set_state_version(kPayloadVersion);
  snes_state(runtime_console(), s);
  const GameInfo* info = runtime_game_info();
  if (info && info->state_save_fn) info->state_save_fn(s);
}

// The real pass over a checked payload; false when the stream failed (the console may then be
// partly loaded). The caller holds the lock.
bool real_pass(const uint8_t* payload, uint64_t length) {
  StateStream r = state_stream_memory_reader(payload, length);
  r.position = 8;
  snes_set_state_version(kPayloadVersion);
  snes_state(runtime_console(), &r);
  const GameInfo* info = runtime_game_info();
  if (!r.failed && r.position < length && info && info->state_load_fn) info->state_load_fn(&r, kPayloadVersion);
  // Every byte must have been taken: a payload that is longer than its reader is not this one.
  if (r.position != length) r.failed = 1;
  return !r.failed;
}

void after_load() {
  SnesConsole* con = runtime_console();
  if (con) con->clock = g_cpu.master_clock;
  const GameInfo* info = runtime_game_info();
  if (info && info->state_post_load_fn) info->state_post_load_fn(kPayloadVersion);
}

// Whether a state with the image block IMAGE (null: written before states named their image)
// belongs to the running image; the reason is set when it does not. Its SRAM would otherwise
// become this image's battery save.
bool image_is_ours(const uint8_t* image) {
  SramImageIdentity own{};
  if (!sram_image_identity(&own)) return true;
  if (!image) {
    // The state names the image whose battery file is saves/save.srm (the title's own).
    if (sram_plain_names_owned()) return true;
    return fail("saved before states named their game image, for the game of %s; this is %s (CRC-32 %08X)",
                sram_default_path(), own.title, own.crc);
  }
  char title[25] = {};
  memcpy(title, image, 24);
  uint32_t crc = get32(image + 24);
  if (crc == own.crc && strcmp(title, own.title) == 0) return true;
  return fail("saved by another game image, %s (CRC-32 %08X); this is %s (CRC-32 %08X)", title, crc, own.title,
              own.crc);
}

// The picture processor's block must follow the CPU stub, sound unit and DMA blocks with its tag
// and size; a stream that has anything else there is not one this console reads.
bool picture_block_fits(SnesConsole* con, const uint8_t* payload, uint64_t length) {
  StateStream dry = state_stream_dry_reader(payload, length);
  dry.position = 8;
  cpu_stub_state(con->cpu_stub, &dry);
  devices_apu_state(con, &dry);
  dma_state(con->dma, &dry);
  uint8_t head[8];
  if (dry.failed || !dry.peek || !dry.peek(&dry, 0, head, sizeof head))
    return fail("the console's records in it do not fit this console (it ends before the picture processor's block)");
  if (memcmp(head, "PPU0", 4) != 0) {
    char tag[5];
    for (int i = 0; i < 4; ++i) tag[i] = head[i] >= 32 && head[i] < 127 ? (char)head[i] : '?';
    tag[4] = 0;
    return fail("the picture processor's block is tagged \"%s\", not \"PPU0\"", tag);
  }
  uint32_t size = get32(head + 4);
  if (size != 66656) return fail("the picture processor's block says %u bytes, not 66656", size);
  return true;
}

// Why state_guard_unwrap refused DATA, checked in its order.
const char* unwrap_reason(const uint8_t* data, uint64_t size, const char* identity) {
  static char text[128];
  if (size == 0) return "empty file";
  bool form1 = size >= 8 && memcmp(data, kMagicForm1, 8) == 0;
  if (size < 8 || (!form1 && memcmp(data, kMagic, 8) != 0))
    return identity ? "not a state file of this game" : "no state header";
  uint64_t envelope = form1 ? kForm1Envelope : kEnvelope;
  if (size < envelope) return "truncated";
  uint64_t length = get64(data + 8);
  if (length > UINT64_MAX - envelope || length != size - envelope) {
    snprintf(text, sizeof text, "%s: %llu bytes, the header says %llu", length > size - envelope ? "truncated" : "size",
             (unsigned long long)size, (unsigned long long)(length + envelope));
    return text;
  }
  char padded[33] = {};
  memcpy(padded, data + 16, 32);
  if (!identity || strncmp(padded, identity, 32) != 0) {
    snprintf(text, sizeof text, "identity: saved by \"%.32s\", not this game", padded);
    return text;
  }
  if (get32(data + size - 4) != crc32_compute(data, (size_t)(size - 4))) return "checksum mismatch";
  return "too short";
}

}  // namespace

const char* savestate_last_error() { return g_error; }

bool state_guard_identity_ok(const char* identity) { return identity && *identity && strlen(identity) <= 31; }

namespace {
// The envelope around a payload of PAYLOAD_LENGTH bytes: its head (kHead bytes, before the
// payload) and its tail (the image block and the closing CRC-32, left 0, after it).
void envelope_parts(uint8_t* head, uint8_t* tail, uint64_t payload_length, const char* identity) {
  memcpy(head, kMagic, 8);
  put64(head + 8, payload_length);
  memset(head + 16, 0, 32);
  memcpy(head + 16, identity, strlen(identity));
  memset(tail, 0, kImageBlock + 4);
  SramImageIdentity id{};
  if (sram_image_identity(&id)) {
    memcpy(tail, id.title, strnlen(id.title, sizeof id.title));
    put32(tail + 24, id.crc);
    put32(tail + 28, id.sram_size);
  }
}
}  // namespace

uint64_t state_guard_wrap(uint8_t* buffer, uint64_t capacity, uint64_t payload_length, const char* identity,
                          bool seal) {
  if (!state_guard_identity_ok(identity) || payload_length > UINT64_MAX - kEnvelope) return 0;
  uint64_t total = payload_length + kEnvelope;
  if (!buffer) return total;
  if (capacity < total) return 0;
  envelope_parts(buffer, buffer + kHead + payload_length, payload_length, identity);
  if (seal) put32(buffer + total - 4, crc32_compute(buffer, (size_t)(total - 4)));
  return total;
}

bool state_guard_unwrap(const uint8_t* data, uint64_t size, const char* identity, const uint8_t** payload,
                        uint64_t* payload_length, const uint8_t** image) {
  if (!data || !payload || !payload_length) return false;
  if (image) *image = nullptr;
  bool form1 = size >= 8 && memcmp(data, kMagicForm1, 8) == 0;
  if (size >= 8 && (form1 || memcmp(data, kMagic, 8) == 0)) {
    uint64_t envelope = form1 ? kForm1Envelope : kEnvelope;
    if (!state_guard_identity_ok(identity) || size < envelope) return false;
    uint64_t length = get64(data + 8);
    if (length != size - envelope) return false;
    char padded[32] = {};
    memcpy(padded, identity, strlen(identity));
    if (memcmp(data + 16, padded, 32) != 0) return false;
    if (get32(data + size - 4) != crc32_compute(data, (size_t)(size - 4))) return false;
    *payload = data + kHead;
    *payload_length = length;
    if (image && !form1) *image = data + kHead + length;
    return true;
  }
  if (identity) return false;  // this title writes only guarded states
  *payload = data;
  *payload_length = size;
  return true;
}

uint64_t savestate_write_stream_unsealed(StateStream* s) {
  if (!s || !runtime_console() || vetoed()) return 0;
  const char* identity = title_identity();
  if (identity && !state_guard_identity_ok(identity)) return 0;
  s->position = identity ? kHead : 0;
  emulator_lock();
  write_payload(s);
  emulator_unlock();
  if (s->failed) return 0;
  if (!identity) return s->position;
  const uint64_t payload = s->position - kHead;
  uint8_t head[kHead], tail[kImageBlock + 4];
  envelope_parts(head, tail, payload, identity);
  s->position = 0;
  s->transfer(s, head, sizeof head);
  s->position = kHead + payload;
  s->transfer(s, tail, sizeof tail);
  return s->failed ? 0 : s->position;
}

uint64_t savestate_write_memory_unsealed(uint8_t* buffer, uint64_t capacity) {
  StateStream s = buffer ? state_stream_memory_writer(buffer, capacity) : state_stream_counter();
  return savestate_write_stream_unsealed(&s);
}

uint64_t savestate_write_memory(uint8_t* buffer, uint64_t capacity) {
  const uint64_t n = savestate_write_memory_unsealed(buffer, capacity);
  if (n && buffer) savestate_seal_memory(buffer, n);
  return n;
}

void savestate_seal_memory(uint8_t* data, uint64_t size) {
  if (!data || size < kEnvelope || memcmp(data, kMagic, 8) != 0) return;
  put32(data + size - 4, crc32_compute(data, (size_t)(size - 4)));
}

bool savestate_load_memory(const uint8_t* data, uint64_t size) {
  g_error[0] = 0;
  SnesConsole* con = runtime_console();
  if (!con) return fail("no game is running");
  if (!data) return fail("no data");
  if (size > kStateMaxBytes) return fail("size %llu bytes, more than 16 MiB", (unsigned long long)size);
  const GameInfo* info = runtime_game_info();
  if (vetoed()) return fail("the game takes no state at this moment");
  const uint8_t* payload = nullptr;
  const uint8_t* image = nullptr;
  uint64_t length = 0;
  if (!state_guard_unwrap(data, size, title_identity(), &payload, &length, &image) || !payload || length < 8)
    return fail("%s", unwrap_reason(data, size, title_identity()));
  if (title_identity() && !image_is_ours(image)) return false;
  if (memcmp(payload, has_dsp1() ? "SLP1" : "SLTR", 4) != 0) {
    if (memcmp(payload, "SLP1", 4) == 0 || memcmp(payload, "SLTR", 4) == 0)
      return fail("made for a cartridge %s a DSP-1", has_dsp1() ? "without" : "with");
    return fail("no state header");
  }
  uint32_t version = get32(payload + 4);
  if (version != kPayloadVersion) return fail("version %u, this build reads %u", version, kPayloadVersion);
  if (info && version < info->min_state_version)
    return fail("version %u, this game needs %u or later", version, info->min_state_version);
  if (info && info->state_verify_fn && !info->state_verify_fn(payload, (size_t)length))
    return fail("the game's records in it do not check out");

  emulator_lock();
  uint32_t remembered = snes_state_version();
  snes_set_state_version(kPayloadVersion);
  uint8_t stub_byte = con->cpu_stub->bytes[22];
  bool fits = picture_block_fits(con, payload, length);
  con->cpu_stub->bytes[22] = stub_byte;
  snes_set_state_version(remembered);
  if (!fits) {
    emulator_unlock();
    return false;
  }
  // Dry pass: the dry reader checks every count and block against the live console without
  // writing into it.
  uint8_t stub22 = con->cpu_stub->bytes[22];
  StateStream dry = state_stream_dry_reader(payload, length);
  dry.position = 8;
  snes_set_state_version(kPayloadVersion);
  snes_state(con, &dry);
  con->cpu_stub->bytes[22] = stub22;
  snes_set_state_version(remembered);
  if (dry.failed) {
    emulator_unlock();
    return fail("the console's records in it do not fit this console");
  }
  if (!g_restoring) {
    // The battery RAM and the records the load replaces reach their files first, so that no play
    // made since their last write is lost with them. The disk is not waited for under the lock:
    // the audio thread keeps playing meanwhile, and nothing else touches those bytes. When they
    // can reach no file (a full or read-only disk), the load is not carried out: once the disk
    // takes them again, the same load works.
    emulator_unlock();
    std::string why, shown;
    if (!sram_keep_before_load(&why, &shown) || !records_keep_before_load(&why, &shown)) {
      fprintf(stderr, "[saves] the state load is not carried out: %s; once that can be written, the same load works\n",
              why.c_str());
      const std::string text = "Load refused: can't save play: " + shown;
      host_log("shown on screen: %s", text.c_str());
      overlay_toast(text.c_str(), 6000);
      return fail("can't save play: %s", shown.c_str());
    }
    emulator_lock();
  }

  // The machine as it is, kept to undo a real pass that fails.
  StateStream count = state_stream_counter();
  write_payload(&count);
  bool kept = !count.failed;
  if (kept) {
    g_rollback.resize(count.position);
    StateStream keep = state_stream_memory_writer(g_rollback.data(), g_rollback.size());
    write_payload(&keep);
    kept = !keep.failed;
  }
  if (!kept) {
    emulator_unlock();
    return fail("out of memory keeping the running game");
  }

  DspState* dsp = con->apu ? con->apu->sound_generator : nullptr;
  if (g_restoring) dsp_capture_output(dsp, g_ring_aside);
  bool ok = real_pass(payload, length);
  if (!ok) real_pass(g_rollback.data(), g_rollback.size());
  if (g_restoring)
    dsp_restore_output(dsp, g_ring_aside);
  else if (ok)
    resampler_reset();
  emulator_unlock();
  after_load();
  if (!ok) return fail("it failed halfway; the running game was put back");
  if (!g_restoring) {
    ++g_loads;
    frame_capture_state_loaded();
  }
  if (!g_restoring && !image && title_identity()) {
    // Taken as this game's (its image owns the plain names), though it may be another's: the
    // battery file it replaces is kept under saves/kept/ at the next write.
    fprintf(stderr, "[saves] the state loaded names no game image (it was saved before states named theirs); "
            "the battery file its battery RAM replaces is kept under saves/kept/\n");
    host_log("shown on screen: %s", "The state names no game image");
    overlay_toast("The state names no game image", 6000);
  }
  return true;
}

uint64_t savestate_load_count() { return g_loads; }
void savestate_set_runahead_restoring(bool on) { g_restoring = on; }
bool savestate_runahead_restoring() { return g_restoring; }

bool savestate_write_file(const char* path) {
  g_error[0] = 0;
  if (!path || !*path) return fail("no file name");
  if (vetoed()) return fail("the game takes no state at this moment");
  uint64_t n = savestate_write_memory(nullptr, 0);
  if (!n) return fail("the running game could not be written");
  uint8_t* bytes = (uint8_t*)malloc((size_t)n);
  if (!bytes) return fail("out of memory");
  bool ok = savestate_write_memory(bytes, n) == n;
  if (!ok) fail("the running game could not be written");
  if (ok && !platform_write_file_atomic(path, bytes, (size_t)n)) ok = fail("%s", strerror(errno ? errno : EIO));
  free(bytes);
  if (!ok && !title_identity()) printf("Save write error: %s\n", path);
  return ok;
}

bool savestate_file_battery(const char* path, std::vector<uint8_t>* sram, std::vector<uint8_t>* records) {
  SnesConsole* con = runtime_console();
  Cartridge* cart = con ? con->cart : nullptr;
  if (!cart || !path) return false;
  std::vector<uint8_t> file;
  if (read_file_capped(path, kStateMaxBytes, &file) != CappedRead::kOk) return false;
  uint64_t size = savestate_write_memory(nullptr, 0);
  std::vector<uint8_t> now(size);
  if (!size || savestate_write_memory(now.data(), size) != size) return false;
  // Both loads as run-ahead's: neither counts as a load nor touches the sound on its way out.
  bool was = g_restoring;
  g_restoring = true;
  bool ok = savestate_load_memory(file.data(), file.size());
  if (ok) {
    sram->assign(cart->sram, cart->sram + (cart->sram ? cart->sram_size : 0));
    records->assign(cart->records, cart->records + (cart->records ? kCartRecordsSize : 0));
    savestate_load_memory(now.data(), now.size());
  }
  g_restoring = was;
  return ok;
}

bool savestate_load_file(const char* path) {
  g_error[0] = 0;
  if (!path || !*path) return fail("no file name");
  if (vetoed()) return fail("the game takes no state at this moment");
  // Opened without blocking and bounded: a pipe, a device or an oversized file is refused at once.
  std::vector<uint8_t> file;
  std::string reason;
  CappedRead r = read_file_capped(path, kStateMaxBytes, &file, &reason);
  if (r != CappedRead::kOk) {
    // The reason reads "PATH: why"; callers name the file themselves.
    std::string head = std::string(path) + ": ";
    size_t skip = reason.compare(0, head.size(), head) == 0 ? head.size() : 0;
    return fail("%s", reason.c_str() + skip);
  }
  if (file.empty()) return fail("empty file");
  return savestate_load_memory(file.data(), file.size());
}
