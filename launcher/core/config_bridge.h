// Keeps the game's config.ini and the launcher's settings in step for the rows the launcher's pages
// edit: read before the model is built, written back (changed rows only, one line each) when the
// launcher closes. Only for the Super Nintendo console.
#pragma once
#include "host/startup/launcher_records.h"

#include <cstddef>
#include <cstdint>

enum ZivoBridgeKind : int32_t {
  kBridgeInteger = 0,
  kBridgeBoolean = 1,
  kBridgeText = 2,
  kBridgeOutputMethod = 3,
  kBridgeVsync = 4,
  kBridgeDisplayAspect = 5,
};

struct ZivoBridgeRow {
  const char* section;
  const char* key;
  size_t offset;  // of the field in ZivoHostSettings
  size_t size;
  ptrdiff_t gate;  // offset of a 32-bit descriptor word that must be nonzero, or -1 for always
  ZivoBridgeKind kind;
  int32_t min, max;
};

const ZivoBridgeRow* zivo_bridge_rows(int* count);
bool zivo_is_snes_console(const ZivoDescriptor* d);
void zivo_config_bridge_load(ZivoHostSettings* settings, const ZivoDescriptor* d);
void zivo_config_bridge_store(const ZivoHostSettings* settings, const ZivoHostSettings* snapshot,
                              const ZivoDescriptor* d);
void zivo_bridge_set_value(const ZivoBridgeRow* row, const char* value, ZivoHostSettings* settings);

// Equality ignoring letter case; trim of leading and trailing white space in place.
bool zivo_str_ieq(const char* a, const char* b);
char* zivo_trim(char* text);
