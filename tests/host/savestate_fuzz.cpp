// Fuzz target for the save-state reader: a mutation fuzzer (the reader needs the whole console, so
// it lives in this build rather than in the clang-only libFuzzer project). It starts a console on
// the given cartridge, saves a few states as the seed corpus (kept, with every input that made the
// reader misbehave, in the corpus folder), then loads thousands of mutations of them through
// savestate_load_memory. A refused load must leave the machine byte for byte as it was; a crash or a
// sanitizer report fails the run. The seed comes from the command line and is printed.
//   savestate_fuzz <cartridge> <corpus folder> <seed> <runs>
#include "host/play/savestate.h"
#include "host/startup/runtime_link.h"

#include "runtime/frame_driver.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "tools/headless/generic_title.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes save() {
  Bytes b(savestate_write_memory(nullptr, 0));
  if (b.empty() || savestate_write_memory(b.data(), b.size()) != b.size()) return {};
  return b;
}

Bytes read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void write_file(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}

Bytes mutate(std::mt19937_64& rng, Bytes b) {
  auto below = [&](size_t n) { return n ? (size_t)(rng() % n) : 0; };
  int steps = 1 + (int)below(4);
  for (int s = 0; s < steps && !b.empty(); ++s) {
    switch (below(6)) {
      case 0: b[below(b.size())] ^= (uint8_t)(1u << below(8)); break;                      // one bit
      case 1: b[below(b.size())] = (uint8_t)rng(); break;                                    // one byte
      case 2: b.resize(below(b.size())); break;                                              // cut short
      case 3: {                                                                              // a 32-bit count
        size_t at = below(b.size() >= 4 ? b.size() - 3 : 1);
        static const uint32_t kValues[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000, 0x1000000};
        uint32_t v = kValues[below(7)];
        for (int i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = (uint8_t)(v >> (8 * i));
        break;
      }
      case 4: {                                                                              // a block repeated
        size_t from = below(b.size()), len = 1 + below(64);
        if (from + len <= b.size()) b.insert(b.begin() + (long)below(b.size()), b.begin() + (long)from,
                                             b.begin() + (long)(from + len));
        break;
      }
      default: b.insert(b.begin() + (long)below(b.size() + 1), (uint8_t)rng()); break;       // one byte more
    }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s <cartridge> <corpus folder> <seed> <runs>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path corpus = argv[2];
  const uint64_t seed = strtoull(argv[3], nullptr, 10);
  const long runs = strtol(argv[4], nullptr, 10);
  printf("savestate_fuzz: seed %llu, %ld inputs\n", (unsigned long long)seed, runs);
  std::filesystem::create_directories(corpus);

  frame_runtime_reset();
  if (!host_runtime_start(generic_title_info(), nullptr, 0, "")) return 1;
  Bytes rom = read_file(argv[1]);
  if (rom.empty() || !SnesInit(rom.data(), rom.size())) {
    fprintf(stderr, "savestate_fuzz: cannot start %s\n", argv[1]);
    return 1;
  }
  // The seed corpus: states at three points of the run, then whatever earlier runs kept.
  std::vector<Bytes> seeds;
  int frames = 0;
  for (int f : {0, 5, 30}) {
    for (; frames < f; ++frames) {
      run_frame(0);
      beam_render_lines();
    }
    seeds.push_back(save());
  }
  for (const auto& e : std::filesystem::directory_iterator(corpus))
    if (e.is_regular_file()) seeds.push_back(read_file(e.path()));
  const Bytes before = save();
  if (before.empty()) return 1;

  std::mt19937_64 rng(seed);
  long accepted = 0;
  for (long i = 0; i < runs; ++i) {
    Bytes input = mutate(rng, seeds[(size_t)(rng() % seeds.size())]);
    if (savestate_load_memory(input.data(), input.size())) {
      ++accepted;
      if (!savestate_load_memory(before.data(), before.size())) {
        write_file(corpus / ("reload_failed_" + std::to_string(seed) + "_" + std::to_string(i)), input);
        fprintf(stderr, "savestate_fuzz: the machine cannot be put back after input %ld\n", i);
        return 1;
      }
      continue;
    }
    if (save() != before) {
      write_file(corpus / ("changed_" + std::to_string(seed) + "_" + std::to_string(i)), input);
      fprintf(stderr, "savestate_fuzz: refused input %ld changed the machine (kept in %s)\n", i, corpus.c_str());
      return 1;
    }
  }
  printf("savestate_fuzz: %ld inputs, %ld accepted, every refusal left the machine as it was\n", runs, accepted);
  return 0;
}
