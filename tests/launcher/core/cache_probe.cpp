// A small program for the cache tests: the program folder the cache uses is the executable's own,
// so the test copies this program into a folder of its choosing and runs it there.
//   launcher_cache_probe load <cache name or -> <given path or ->
//       prints "<result> <restored path>"
//   launcher_cache_probe save <game path> <stated: 0 or 1>
//       selects the file (against a title that states a digest when asked) and closes the model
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
  return 2;
}
