// What every benchmark shares: reading a cartridge image whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> bench_read_file(const char* path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path, "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}
