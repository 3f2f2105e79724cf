/*
 * Connects the port to the host's frame loop. Init maps the cartridge records, installs the BIOS
 * exit hook and applies stadium, roster, mods and course choices. Each frame runs the recompiled
 * or native engine, then applies a forced rider, the broadcast-clock skip patch and any pending
 * restart. Settings are read on first use into file-scope values whose negative sentinels mean
 * "not yet read", and the test reset restores those sentinels. Two end-screen hooks, one per
 * engine, write the same RAM and flag results when Start is pressed.
 */
#include "port/game_hooks.h"

#include <cstdio>
#include <cstring>

#include "common/env.h"
#include "console/devices/cart_records.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "game/native/frame/kernel.h"
#include "port/extra_riders.h"
#include "port/mods_folder.h"
#include "port/native/native_layer.h"
#include "port/native/native_runner.h"
#include "port/race_options.h"
#include "port/roster.h"
#include "port/settings.h"
#include "port/stadium.h"
#include "port/stadium_selector.h"
#include "port/widescreen.h"
#include "runtime/bus.h"
#include "runtime/frame_driver.h"
#include "runtime/startup.h"
#include "src/gen/kit/frame.h"
#include "src/gen/kit/status.h"

namespace {

// Game work RAM ($7E:xxxx is g_ram[xxxx], $7F:xxxx is g_ram[$10000 + xxxx]).
constexpr uint32_t kPad1HighNew = 0x0021;  // B Y Select Start Up Down Left Right, bits 7 to 0
constexpr uint32_t kPad1LowNew = 0x0026;   // A X L R in bits 7 to 4
constexpr uint32_t kGameMode = 0x0076;
constexpr uint32_t kModeTimer = 0x0088;
constexpr uint32_t kPlayerRider = 0x154F;
constexpr uint32_t kExtraRiderChoice = 0x15FE;
constexpr uint32_t kRiderConfirmed = 0x198B;
constexpr uint32_t kPortraitSliding = 0x198D;
constexpr uint32_t kBroadcastFrameCount = 0x1FFFA;
constexpr uint32_t kBroadcastMinute = 0x1FFFF;
constexpr uint32_t kFlowRomByte = 0x800E;  // the byte the game reads at $81:800E

constexpr uint8_t kStart = 0x10, kSelect = 0x20, kButtonA = 0x80;

// -1 and -2 mean not yet read. g_forced_rider uses -2 because -1 is its "no forcing" value.
int32_t g_engine_choice = -1;
int32_t g_forced_rider = -2;
int32_t g_without_clock = -1;
int32_t g_flow_rom_byte = -1;
bool g_courses_selected = false;

void put16(uint32_t offset, uint16_t v) {
  g_ram[offset] = (uint8_t)v;
  g_ram[offset + 1] = (uint8_t)(v >> 8);
}
uint16_t get16(uint32_t offset) { return (uint16_t)(g_ram[offset] | g_ram[offset + 1] << 8); }

bool pressed(uint32_t offset, uint8_t bits) { return (g_ram[offset] & bits) != 0; }

}  // namespace

// Returns the cartridge's live ROM buffer, so writes through it (as port_flow_patch makes) change
// what the game reads.
uint8_t* port_game_image(uint32_t* size) {
  SnesConsole* con = runtime_console();
  if (!con || !con->cart || !con->cart->rom || !con->cart->loaded_size) {
    if (size) *size = 0;
    return nullptr;
  }
  if (size) *size = con->cart->loaded_size;
  return con->cart->rom;
}

void vortle_init() {
  // The title's board keeps the game's records in battery-backed RAM at $10-$12:5000-$5FFF.
  if (SnesConsole* con = runtime_console(); con && con->cart) cart_records_map(con->cart);
  // The hand-written BIOS exit asks the port whether the credits exit restarts the game.
  native_bios_exit_restart_hook = native_bios_exit_restart;
  port_stadium_image_loaded();
  port_roster_expand();
  port_mods_apply();
  // Courses are chosen on the first init only; until the test reset clears the flag, later inits
  // keep that choice.
  if (!g_courses_selected) {
    g_courses_selected = true;
    port_courses_select();
  }
  int stadium = port_settings_int("VORTLE_STADIUM", "game.stadium", 0);
  port_stadium_select(stadium == 0 ? 4 : stadium);
}

// game.engine: "recompiled" (0) or "native" (1), the launcher page's two choices. Any other word,
// or none, is refused with a line naming them, and the recompiled engine runs.
const char* port_engine_refusal() {
  static char text[300];
  // An absent key takes the default and is accepted silently. The value is cut to 160 characters
  // so the message fits the static 300-byte buffer, which the next call overwrites.
  const char* value = port_settings_get("game.engine", "recompiled");
  if (strcmp(value, "native") == 0 || strcmp(value, "recompiled") == 0) return "";
  // An empty value is named as such: "game.engine =  refused" would name nothing.
  if (!*value)
    return "game.engine is empty: refused: the engines are \"recompiled\" and \"native\"; the recompiled engine runs";
  snprintf(text, sizeof text,
           "game.engine = %.160s refused: the engines are \"recompiled\" and \"native\"; the recompiled engine runs",
           value);
  return text;
}

static int32_t engine_setting() {
  const char* refusal = port_engine_refusal();
  if (*refusal) fprintf(stderr, "[vortle] %s\n", refusal);
  return strcmp(port_settings_get("game.engine", "recompiled"), "native") == 0 ? 1 : 0;
}

void vortle_frame() {
  // A non-empty VORTLE_NATIVE overrides the setting. The choice and EngineMode are set once, on
  // the first frame.
  if (g_engine_choice < 0) {
    const char* env = env_get("VORTLE_NATIVE");
    if (env && *env)
      g_engine_choice = (int32_t)env_int("VORTLE_NATIVE", 0);
    else
      g_engine_choice = engine_setting();
    EngineMode = g_engine_choice;
  }
  // Native runs only while both the first choice and the current EngineMode are non-zero.
  if (g_engine_choice != 0 && EngineMode != 0)
    native_run_frame();
  else
    beam_run_frame();

  port_rivals_frame();

  if (g_forced_rider == -2) {
    const char* env = env_get("VORTLE_FORCE_CHAR");
    g_forced_rider = env && *env ? (int32_t)env_int("VORTLE_FORCE_CHAR", 0) : -1;
  }
  // Riders 5 and up go through the extra-choice byte, with the player byte set to 1. So 7 writes 1
  // and 7, while 3 writes 3 and 0. A negative value leaves both bytes alone.
  if (g_forced_rider >= 5) {
    g_ram[kPlayerRider] = 1;
    g_ram[kExtraRiderChoice] = (uint8_t)g_forced_rider;
  } else if (g_forced_rider >= 0) {
    g_ram[kPlayerRider] = (uint8_t)g_forced_rider;
    g_ram[kExtraRiderChoice] = 0;
  }

  if (g_without_clock < 0) {
    const char* env = env_get("VORTLE_SKIPWAIT");
    // Skipping is on unless VORTLE_SKIPWAIT starts with '0'. With that variable unset, it is on
    // unless game.flow is "broadcast".
    if (env && *env)
      g_without_clock = env[0] != '0';
    else
      g_without_clock = strcmp(port_settings_get("game.flow", "menu"), "broadcast") != 0;
  }
  if (g_without_clock) port_flow_patch();

  // A restart requested by either credits exit is served after the frame has run. Fibers are
  // deleted only under the native engine, before the console and beam engine are reset.
  if (restart_request) {
    restart_request = 0;
    if (EngineMode != 0) native_fibers_delete();
    console_reset(1);  // the cartridge SRAM is kept
    beam_reset();
  }
}

void vortle_render() { beam_render_lines(); }

void vortle_reset() { beam_reset(); }

void port_flow_patch() {
  uint32_t size = 0;
  if (uint8_t* image = port_game_image(&size); image && size > kFlowRomByte) {
    // The image's own byte is saved on first use. It is forced to 1 in modes $18 and 4 and
    // restored in every other mode.
    if (g_flow_rom_byte < 0) g_flow_rom_byte = image[kFlowRomByte];
    uint8_t mode = g_ram[kGameMode];
    image[kFlowRomByte] = (mode == 0x18 || mode == 4) ? 1 : (uint8_t)g_flow_rom_byte;
  }
  uint8_t minute = g_ram[kBroadcastMinute];
  if (minute >= 59) return;
  bool start = pressed(kPad1HighNew, kStart);
  bool select = pressed(kPad1HighNew, kSelect);
  bool a = pressed(kPad1LowNew, kButtonA);
  switch (g_ram[kGameMode]) {
    case 13:
      if (start) put16(kModeTimer, 1);
      break;
    case 0:
    case 12:
      // In modes 0 and 12, Start before minute 6 jumps to minute 6 with the frame count zeroed.
      if (minute < 6 && start) {
        g_ram[kBroadcastMinute] = 6;
        put16(kBroadcastFrameCount, 0);
      }
      break;
    case 1:
      if ((start || a) && g_ram[kRiderConfirmed] != 0 && g_ram[kPortraitSliding] == 0) put16(kModeTimer, 1);
      break;
    case 2:
    case 19:
    case 21:
    case 23:
      if ((start || a) && get16(kBroadcastFrameCount) < 3600) put16(kBroadcastFrameCount, 3600);
      break;
    case 3:
      if (select) {
        // Select jumps to the first scheduled minute after the current one. At minute 20 the
        // minute becomes 21 with the count at 3600. From minute 52 on nothing changes.
        static const uint8_t kSchedule[] = {11, 16, 22, 27, 36, 41, 47, 52};
        for (uint8_t next : kSchedule) {
          if (next > minute) {
            put16(kBroadcastFrameCount, 3600);
            g_ram[kBroadcastMinute] = (uint8_t)(next - 1);
            break;
          }
        }
      }
      break;
    default:
      break;
  }
}

uint32_t port_end_screen_start(CpuState* cpu) {
  uint8_t pad = bus_read8(cpu, 0x00, (uint16_t)(cpu->D + kPad1HighNew));
  if (!(pad & kStart)) {
    // Without Start: A's low byte is cleared, Z set and N cleared. S advances by 2 to drop the
    // return address.
    cpu->A = (uint16_t)(cpu->A & 0xFF00);
    cpu->Z = 1;
    cpu->N = 0;
    cpu_pack_p(cpu);
    cpu->S = (uint16_t)(cpu->S + 2);
    kit_charge(cpu, 14);
    return 0;
  }
  // Start on the end screen always leads to game mode $12 with the broadcast clock at minute 0.
  bus_write8(cpu, 0x7F, 0xFFFF, 0);
  bus_write8(cpu, 0x7F, 0xFFFA, 0);
  bus_write8(cpu, 0x7F, 0xFFFB, 0);
  bus_write8(cpu, 0x00, (uint16_t)(cpu->D + 0x76), 0x12);
  bus_write8(cpu, 0x00, (uint16_t)(cpu->D + 0x75), 0);
  bus_write8(cpu, 0x00, (uint16_t)(cpu->D + 0x77), 0);
  // The counter at DB:$1923 wraps as a byte (0 becomes 255, setting N). N and Z follow the new
  // value.
  uint8_t count = (uint8_t)(bus_read8(cpu, cpu->DB, 0x1923) - 1);
  bus_write8(cpu, cpu->DB, 0x1923, count);
  cpu->N = count >> 7;
  cpu->Z = count == 0;
  cpu->A = (uint16_t)((cpu->A & 0xFF00) | 0x12);
  cpu_pack_p(cpu);
  cpu->S = (uint16_t)(cpu->S + 2);
  kit_charge(cpu, 37);
  return 0;
}

namespace {
// Pulls the return address a JSR pushed (two bytes, bank $00).
void native_pull_return() {
  for (int i = 0; i < 2; ++i) {
    NativeRegs.S = (uint16_t)(NativeRegs.S + 1);
    native_read8(NativeRegs.S);
  }
}
}  // namespace

int native_bios_exit_restart(uint32_t site) {
  // Only the native engine at site $80:9F3A restarts. Any other case returns 0 and the caller goes
  // on.
  if (EngineMode == 0 || site != 0x809F3A) return 0;
  restart_request = 1;
  NativeRegs.fm = 1;
  // With 8-bit index registers, the high bytes of X and Y are cleared.
  if (NativeRegs.fx) {
    NativeRegs.X &= 0x00FF;
    NativeRegs.Y &= 0x00FF;
  }
  native_pull_return();
  return 1;
}

int native_end_screen_hook() {
  if (EngineMode == 0) return 0;
  // Returns 0 without Start, so the game's own code runs. Otherwise it writes what
  // port_end_screen_start writes, into NativeRegs.
  if (!(native_read8((uint16_t)(NativeRegs.D + kPad1HighNew)) & kStart)) return 0;
  native_write8(0x7FFFFF, 0);
  native_write8(0x7FFFFA, 0);
  native_write8(0x7FFFFB, 0);
  native_write8((uint16_t)(NativeRegs.D + 0x76), 0x12);
  native_write8((uint16_t)(NativeRegs.D + 0x75), 0);
  native_write8((uint16_t)(NativeRegs.D + 0x77), 0);
  uint32_t counter = (uint32_t)NativeRegs.DB << 16 | 0x1923;
  uint8_t count = (uint8_t)(native_read8(counter) - 1);
  native_write8(counter, count);
  NativeRegs.fn = count >> 7;
  NativeRegs.fz = count == 0;
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | 0x12);
  native_pull_return();
  return 1;
}

void port_flow_reset_for_tests() {
  g_engine_choice = -1;
  g_forced_rider = -2;
  g_without_clock = -1;
  g_flow_rom_byte = -1;
  g_courses_selected = false;
  port_stadium_reset_for_tests();
  port_roster_reset_for_tests();
  port_extra_riders_reset_for_tests();
  port_stadium_selector_reset_for_tests();
  port_ws_reset_for_tests();
  restart_request = 0;
  EngineMode = 0;
}

namespace {
// Adapters that drop the numeric argument the GameInfo callbacks are given.
void load_ext(StateStream* s, uint32_t) { beam_state_load(s); }
void post_load(uint32_t) { beam_state_apply(); }
}  // namespace

// A positional initializer, so entries must follow GameInfo's field order as the trailing comments
// name it.
const GameInfo vortle_game_info = {
    "vortles1",          // title_id
    vortle_init,         // init_fn
    vortle_frame,        // frame_fn
    vortle_render,       // render_fn
    "save_genb",         // save_prefix
    beam_state_save,     // state_save_fn
    load_ext,            // state_load_fn
    post_load,           // state_post_load_fn
    vortle_reset,        // reset_fn
    0,                   // coverage_default
    0,                   // min_state_version
    nullptr, nullptr, nullptr,  // run-ahead parts
    beam_state_name,     // state_identity_fn
    beam_state_verify,   // state_verify_fn
    nullptr,             // state_allowed_fn: saving always proceeds
    nullptr,             // input_filter_fn
    nullptr,             // after_frame_fn
};
