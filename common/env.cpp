/*
 * Caches each environment variable on its first read, under one mutex, recording whether it was
 * set at all. Later reads return that first answer even if the environment changes, until the test
 * reset clears the cache.
 */
#include "common/env.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {
struct Entry {
  bool present;
  std::string value;
};
std::mutex g_mu;
std::map<std::string, std::unique_ptr<Entry>, std::less<>>& cache() {
  // The map is allocated once and never freed, and each entry sits behind a unique_ptr, so a
  // returned value pointer keeps its address while its entry remains.
  static auto* m = new std::map<std::string, std::unique_ptr<Entry>, std::less<>>();
  return *m;
}
}  // namespace

const char* env_get(const char* name) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto& m = cache();
  auto it = m.find(name);
  if (it == m.end()) {
    const char* v = std::getenv(name);
    auto e = std::make_unique<Entry>(Entry{v != nullptr, v ? v : ""});
    it = m.emplace(name, std::move(e)).first;
  }
  return it->second->present ? it->second->value.c_str() : nullptr;
}

bool env_present(const char* name) { return env_get(name) != nullptr; }

bool env_switch_on(const char* name) {
  const char* v = env_get(name);
  // An empty value, or one starting with '0', counts as off: "", "0" and "00" are off, while "1",
  // "yes" and even "off" are on.
  return v && v[0] && v[0] != '0';
}

namespace {
long long env_number(const char* name, long long fallback, int base) {
  const char* v = env_get(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long long n = std::strtoll(v, &end, base);
  // The whole value must parse, so "12x" gives the fallback. With base 0, "0x10" is 16 and "010"
  // is 8.
  return (end && *end == 0) ? n : fallback;
}
}  // namespace

long long env_int(const char* name, long long fallback) { return env_number(name, fallback, 0); }
long long env_decimal(const char* name, long long fallback) { return env_number(name, fallback, 10); }

void env_cache_clear_for_tests() {
  std::lock_guard<std::mutex> lock(g_mu);
  cache().clear();
}
