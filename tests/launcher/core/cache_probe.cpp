// A small program for the cache tests: the program folder the cache uses is the executable's own,
// so the test copies this program into a folder of its choosing and runs it there.
//   launcher_cache_probe load <cache name or -> <given path or ->
//       prints "<result> <restored path>"
//   launcher_cache_probe save <game path> <stated: 0 or 1>
//       selects the file (against a title that states a digest when asked) and closes the model
//   launcher_cache_probe saveall <game path> [disc paths...]
//       writes every cache file of a cartridge title (or of a set of the given discs); prints what
//       the title's hook received
#include "launcher/core/model.h"

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "load") == 0) {
    ZivoDescriptor d{};
    d.cache_file_name = strcmp(argv[2], "-") ? argv[2] : nullptr;
    char out[1024] = "";
    int r = zivo_load_cached_paths(&d, strcmp(argv[3], "-") ? argv[3] : nullptr, out, sizeof out);
    printf("%d %s", r, out);
    return 0;
  }
  if (argc == 4 && strcmp(argv[1], "save") == 0) {
    ZivoDescriptor d{};
    d.console_name = "SUPER NINTENDO";
    d.cache_path_fixed = 1;
    d.expected_crc32_set = argv[3][0] == '1';
    d.expected_crc32 = 0x12345678;  // no file of the tests has it
    auto m = std::make_unique<ZivoModel>();
    zivo_model_init(m.get(), nullptr, &d, argv[2]);
    zivo_model_store(m.get(), nullptr);
    printf("%d", (int)m->rom_verdict);
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "saveall") == 0) {
    static ZivoDiscRow discs[8];
    int count = argc - 3 > 8 ? 8 : argc - 3;
    for (int i = 0; i < count; ++i) discs[i] = ZivoDiscRow{i + 1, "Disc", argv[3 + i]};
    ZivoDescriptor d{};
    d.console_name = "SUPER NINTENDO";
    d.cache_path_fixed = 1;
    d.disc_set = count ? discs : nullptr;
    d.disc_set_count = count;
    d.cached_paths_hook = [](uint64_t user, const char* game, const char* bios) {
      printf("game %llu [%s] [%s]", (unsigned long long)user, game, bios);
    };
    d.cached_disc_paths_hook = [](uint64_t, const char* const* paths, int32_t n, const char*) {
      printf("discs %d", (int)n);
      for (int i = 0; i < n; ++i) printf(" [%s]", paths[i]);
    };
    d.cached_paths_user = 7;
    auto m = std::make_unique<ZivoModel>();
    zivo_model_init(m.get(), nullptr, &d, argv[2]);
    // A selected file that is none of the set's discs takes the current disc's place; this probe
    // saves the set as given.
    memset(m->disc_paths, 0, sizeof m->disc_paths);
    zivo_save_cached_paths(m.get());
    return 0;
  }
  return 2;
}
