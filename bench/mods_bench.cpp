// What hostile mod packages cost the runtime. Manifest validation at 10,000, 100,000 and
// 1,000,000 options (and features): the warm time per record should stay flat as the count grows.
// Then one feature enable over 17 levels of four features, each requiring every feature of the
// next level, the features of a level sharing one plugin: it must fail (the level's features
// cannot all be on) in a moment, not after walking the graph's 4^16 paths.
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mods/host_interface.h"
#include "mods/inflate.h"
#include "mods/launcher_provider.h"
#include "mods/manifest.h"
#include "tests/mods/fixtures/archive/zip_builder.h"

namespace {

namespace fs = std::filesystem;

const std::string kSha(64, 'a');

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string head(const std::string& id) {
  return "format_version = 1\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"Bench\"\n[[target]]\ngame_id = \"vortle\"\n"
         "rom_sha256 = \"" + kSha + "\"\n";
}

// Seconds to parse and validate a manifest of `count` records of one kind: the first run (cold)
// and the best of the following ones (warm).
struct Times {
  double cold, warm;
};
Times time_manifest(const fs::path& dir, int count, bool features) {
  std::string text = head("bench") + "[[feature]]\nid = \"f\"\nname = \"F\"\n";
  text.reserve(size_t(count) * 64);
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (features)
      text += "[[feature]]\nid = \"g" + n + "\"\nname = \"G\"\n";
    else
      text += "[[option]]\nfeature = \"f\"\nid = \"o" + n + "\"\nlabel = \"O\"\n";
  }
  // A manifest.toml on disk is refused past 4 MiB and 65,536 records, so counts above that are
  // parsed from memory with no record bound: the same rules, the growth the figure is about.
  const bool fits = text.size() <= kModManifestSizeLimit && size_t(count) + 1 <= kModManifestRecordLimit;
  const fs::path path = dir / "manifest.toml";
  if (fits) std::ofstream(path, std::ios::binary) << text;
  Times times{0, 1e9};
  for (int run = 0; run < 4; ++run) {
    ModManifest m;
    std::string error;
    const double t0 = now();
    const bool ok = fits ? mod_manifest_parse(path, m, error) : mod_manifest_parse_text(text, m, error, 0);
    const double t = now() - t0;
    if (!ok) std::printf("  unexpected failure: %s\n", error.c_str());
    if (run == 0)
      times.cold = t;
    else if (t < times.warm)
      times.warm = t;
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  // Other record counts may be named on the command line.
  std::vector<int> counts = {10000, 100000, 1000000};
  if (argc > 1) counts.clear();
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  // The heap keeps what a run freed, so the warm runs measure the work itself: a cold run's time
  // is mostly the system handing out fresh pages (hundreds of MiB at a million records), which
  // costs far more on some machines than on others.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const fs::path dir = fs::temp_directory_path() / ("bench_mods_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  for (const bool features : {false, true}) {
    std::printf("manifest validation, %s:\n", features ? "features" : "options");
    double base = 0;
    for (const int count : counts) {
      const Times t = time_manifest(dir, count, features);
      const double per = t.warm / count * 1e9;
      if (base == 0) base = per;
      std::printf("  %8d records: %8.1f ms warm, %6.0f ns per record (x%.2f of the first figure); cold %8.1f ms\n",
                  count, t.warm * 1e3, per, per / base, t.cold * 1e3);
    }
  }

  // Expansion work is bounded by the input as well as the output: a stream of empty blocks costs
  // time per input byte, never more. Archives cannot make the reader expand one byte twice.
  for (const bool dynamic : {false, true}) {
    const size_t blocks = dynamic ? 1000000 : 4000000;
    const zipfix::Bytes blob = dynamic ? zipfix::empty_dynamic_blocks(blocks) : zipfix::empty_stored_blocks(blocks);
    std::vector<uint8_t> out;
    const double t0 = now();
    const bool ok = mod_inflate(blob.data(), blob.size(), 0, out);
    const double t = now() - t0;
    std::printf("inflate, %zu empty %s blocks (%.1f MiB): %s in %.1f ms, %.1f ns per input byte\n", blocks,
                dynamic ? "dynamic" : "stored", blob.size() / 1048576.0, ok ? "expanded" : "refused", t * 1e3,
                t / double(blob.size()) * 1e9);
  }

  // 17 levels of four features: level i requires every feature of level i + 1; one plugin per level.
  const fs::path root = dir / "mods";
  std::string body;
  for (int level = 0; level < 17; ++level)
    for (const char side : std::string("abcd")) {
      const std::string id = "l" + std::to_string(level) + side;
      body += "[[feature]]\nid = \"" + id + "\"\nname = \"" + id + "\"\n";
      if (level < 16) {
        body += "requires = \"";
        for (const char next : std::string("abcd"))
          body += (next == 'a' ? "" : ", ") + std::string("levels/l") + std::to_string(level + 1) + next;
        body += "\"\n";
      }
      body += "[[plugin]]\nfeature = \"" + id + "\"\nid = \"lv" + std::to_string(level) + "\"\n";
    }
  fs::create_directories(root / "packages" / "levels" / "1.0.0");
  std::ofstream(root / "packages" / "levels" / "1.0.0" / "manifest.toml", std::ios::binary) << head("levels") + body;
  if (snes_mod_runtime_initialize_c(root.c_str(), "vortle", kSha.c_str()) != 1) {
    std::printf("mod runtime did not start: %s\n", snes_mod_runtime_last_error_c());
    return 1;
  }
  const LauncherProvider* p = snes_mod_runtime_launcher_provider_c();
  const double t0 = now();
  const int32_t result = p->feature_enable(nullptr, "levels", "l0a", 1);
  const double t = now() - t0;
  std::printf("shared-plugin graph, 17 levels of 4: enable %s in %.3f ms (%s)\n", result ? "succeeded" : "failed",
              t * 1e3, p->error(nullptr));
  fs::remove_all(dir);
  return 0;
}
