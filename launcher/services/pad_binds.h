// The pad-binding store: the per-device gamepad mappings that the psx and n64 runners read from
// "input.ini" beside their binding file. One default mapping ([mapping]) and up to 16 devices keyed
// by their GUID text ([mapping.<guid>], listed by name in [gamepads]); every console input maps to
// one SDL gamepad source ("a", "dpup", "leftx-", "lefttrigger+"; empty = unbound). The store loads
// its file once, puts a moved d-pad source back, and rewrites the file after every change while
// keeping every section it does not own.
#pragma once
#include <cstddef>

constexpr int kPadBindsMaxInputs = 24;
constexpr int kPadBindsMaxDevices = 16;
constexpr int kPadBindsMaxStores = 4;

struct PadBindsSpec {
  const char* const* names;     // input names (keys in the file)
  const char* const* defaults;  // default sources
  int count;                    // at most 24
  int repair_first, repair_count;
  int default_deadzone;         // percent
  int key_width;                // 0 or less: the longest input name, at least 11
  const char* header;           // written when the file keeps no foreign lines
  const char* const* signatures;  // a file without a line starting with one of these is rewritten
  int signature_count;
};

extern const PadBindsSpec kPsxPadSpec;
extern const PadBindsSpec kN64PadSpec;

struct PadBindsStore;

// The store of SPEC loaded from PATH (null: "input.ini"); null when all stores belong to others.
PadBindsStore* pad_binds_open(const PadBindsSpec* spec, const char* path);
void pad_binds_reload(const PadBindsSpec* spec, const char* path);
void pad_binds_write(PadBindsStore* store, const char* path);
// Puts back a group input moved onto another group input's default source; true when it changed.
bool pad_binds_repair_group(const PadBindsSpec* spec, char (*mapping)[48]);

int pad_binds_device_count(const PadBindsSpec* spec, const char* path);
bool pad_binds_device_at(const PadBindsSpec* spec, const char* path, int n, char* id, size_t id_capacity, char* name,
                         size_t name_capacity);
bool pad_binds_has_profile(const PadBindsSpec* spec, const char* path, const char* id);
void pad_binds_device_name(const PadBindsSpec* spec, const char* path, const char* id, char* out, size_t capacity);
int pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* id);
void pad_binds_source_label(const PadBindsSpec* spec, const char* path, const char* id, int input, char* out,
                            size_t capacity);
void pad_binds_note_device(const PadBindsSpec* spec, const char* path, const char* id, const char* name, int deadzone);
void pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* id, const char* name);
void pad_binds_save_profile(const PadBindsSpec* spec, const char* path, const char* id, const char* name, bool flag,
                            int deadzone);
void pad_binds_reset_device(const PadBindsSpec* spec, const char* path, const char* id);
void pad_binds_forget(const PadBindsSpec* spec, const char* path, const char* id);
// KIND 1: SDL gamepad button CODE; 2: SDL axis CODE with '+' (SIGN >= 0) or '-'; else unbound.
void pad_binds_set_source(const PadBindsSpec* spec, const char* path, const char* id, int input, int kind, int code,
                          int sign);

// The display name a device without one shows: "Controller", "Controller <id>" for an id shorter
// than 8 characters, else "Controller …" and the id's last 8 characters.
void pad_binds_fallback_name(const char* id, char* out, size_t capacity);

// Tests only: every store back to unclaimed.
void pad_binds_clear_all();
