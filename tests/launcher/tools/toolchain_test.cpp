// The tool-chain manager: path and version helpers, the pack search and its environment, the
// build-environment check, installs from a picked zip and from a pinned download served on this
// machine, and the refusals that leave the cache as it was.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>

#include "common/hash.h"
#include "launcher/tools/toolchain.h"
#include "tools_fixture.h"

using namespace tools_test;

// The process environment, handed to the spawned Python server as it stands when the server
// starts.
extern char** environ;

namespace {

// The system's curl, found before the tests narrow PATH.
std::string find_curl() {
  char p[512];
  // Runs during static initialisation, before any SetUp narrows PATH to an empty folder. An empty
  // result means no curl was found, and PinnedDownloadOverLoopback stops on that.
  return platform_find_program_path("curl", p, sizeof p) ? std::string(p) : std::string();
}
const std::string kCurl = find_curl();

struct Progress {
  std::vector<std::pair<float, std::string>> lines;
  // Records each progress call and returns 1 every time. A null text is stored as "" so that has()
  // can compare it.
  static int32_t fn(void* job, float f, const char* t) {
    static_cast<Progress*>(job)->lines.push_back({f, t ? t : ""});
    return 1;
  }
  bool has(const std::string& t) const {
    for (auto& l : lines)
      if (l.second == t) return true;
    return false;
  }
};

// The EnvGuard member is built before SetUp runs, so it saves every variable in kToolVars before
// SetUp changes them. It puts them back when the fixture is destroyed, after TearDown.
struct ToolchainTest : ::testing::Test {
  EnvGuard env{kToolVars};
  std::string dir;
  std::string empty_bin;
  void SetUp() override {
    dir = test_temp_dir("toolchain");
    empty_bin = dir + "/empty-bin";
    std::filesystem::create_directories(empty_bin);
    for (const char* v : kToolVars)
      if (std::string(v) != "PATH") unsetenv(v);
    // Only PATH is kept, and it points at a folder that exists but is empty, so each test sees
    // only the programs it creates itself.
    setenv("PATH", empty_bin.c_str(), 1);
    toolchain_set_search_roots("", "");
    toolchain_set_release_for_tests(nullptr);
  }
  // Clears the pinned release again because the ToolchainRelease objects the tests pin are locals.
  // Their strings come from std::string objects that end with the test body.
  void TearDown() override { toolchain_set_release_for_tests(nullptr); }
  // A pack with CMake, clang, a Python and its version file.
  std::vector<std::pair<std::string, std::string>> pack_entries(const std::string& version) {
    // The version file is written compact, with no blank after the colon, which is the only form
    // json_string_field accepts (see the blank case in ToolchainTables).
    return {{"bin/cmake", "#!/bin/sh\nexit 0\n"},
            {"bin/clang", "#!/bin/sh\nexit 0\n"},
            {"python/bin/python3", "#!/bin/sh\nexit 0\n"},
            {"velnora-toolchain.json", "{\"version\":\"" + version + "\"}"}};
  }
};

}  // namespace

TEST(ToolchainTables, PathJoinVersionsAndJsonStrings) {
  char out[16];
  EXPECT_TRUE(path_join(out, sizeof out, "a", "b"));
  EXPECT_STREQ(out, "a/b");
  EXPECT_TRUE(path_join(out, sizeof out, "a/", "b"));
  EXPECT_STREQ(out, "a/b");
  EXPECT_TRUE(path_join(out, sizeof out, "", "b"));
  EXPECT_STREQ(out, "b");
  EXPECT_FALSE(path_join(out, sizeof out, "0123456789", "abcdef"));  // 17 characters do not fit 16
  // Two empty parts give no path at all, so the join fails instead of writing "".
  EXPECT_FALSE(path_join(out, sizeof out, "", ""));

  const struct {
    const char *installed, *latest;
    bool newer;
  } versions[] = {{"v1.2.3", "1.2.10", true},  {"1.2", "1.2.0", true},   {"1.10", "1.9", false},
                  {"1.2.3", "1.2.3", false},   {"V2", "v10", true},      {"1.2.0", "1.2", false},
                  {"1.2-rc1", "1.2", false},   {"1.2", "1.3-beta", true}};
  // The table expects these rules: a leading "v" or "V" is ignored; parts compare as numbers, so
  // 1.10 beats 1.9; a missing part loses, so 1.2 to 1.2.0 counts as newer; a suffix such as "-rc1"
  // or "-beta" does not make a version newer than its base number.
  for (const auto& v : versions)
    EXPECT_EQ(toolchain_version_newer(v.installed, v.latest), v.newer) << v.installed << " vs " << v.latest;

  char s[32];
  EXPECT_TRUE(json_string_field("{\"version\":\"1.2.3\"}", "version", s, sizeof s));
  EXPECT_STREQ(s, "1.2.3");
  EXPECT_FALSE(json_string_field("{\"version\": \"1.2.3\"}", "version", s, sizeof s));  // a blank after the colon
  EXPECT_FALSE(json_string_field("{\"version\":\"\"}", "version", s, sizeof s));
  EXPECT_TRUE(json_string_field("{\"k\":\"a\\nb\\u0041\\u00e9\\u12G4\\\"c\"}", "k", s, sizeof s));
  EXPECT_STREQ(s, "a\nbA??G4\"c");
  // A string with no closing quote that ends in a backslash still succeeds, and the trailing
  // backslash is kept.
  EXPECT_TRUE(json_string_field("{\"k\":\"abc\\", "k", s, sizeof s));
  EXPECT_STREQ(s, "abc\\");
  // A buffer of 4 holds 3 characters plus the terminator. The value is cut to "abc" and the call
  // still returns true.
  EXPECT_TRUE(json_string_field("{\"k\":\"abcdefgh\"}", "k", s, 4));
  EXPECT_STREQ(s, "abc");
}

TEST_F(ToolchainTest, CacheCandidatesInOrder) {
  setenv("HOME", "/h", 1);
  setenv("XDG_DATA_HOME", "/x", 1);
  setenv("VELNORA_TOOLCHAIN_CACHE", "/c", 1);
  setenv("VELNORA_DATA_HOME", std::string(1500, 'd').c_str(), 1);  // too long: skipped
  char c[6][kToolchainPathMax];
  // The order checked is the explicit cache first, then the folder under XDG_DATA_HOME, then the
  // one under HOME. Only 3 of the 6 slots are filled because the overlong data home is dropped.
  ASSERT_EQ(toolchain_cache_candidates(c, 6), 3);
  EXPECT_STREQ(c[0], "/c");
  EXPECT_STREQ(c[1], "/x/velnora/toolchains/cmake-clang-v1");
  EXPECT_STREQ(c[2], "/h/.local/share/velnora/toolchains/cmake-clang-v1");
  // With room for 1, only the first candidate, "/c", is written and the count is 1.
  EXPECT_EQ(toolchain_cache_candidates(c, 1), 1);
}

TEST_F(ToolchainTest, PackSearchAndItsEnvironment) {
  // Only a folder whose name starts with a dot holds a pack: nothing is found.
  tool_folder(dir + "/tc/.hidden/bin", {"cmake"});
  setenv("VELNORA_TOOLCHAIN_DIR", (dir + "/tc").c_str(), 1);
  char pack[kToolchainPathMax];
  EXPECT_FALSE(toolchain_find_pack(pack, sizeof pack));
  // Its "offline" folder is tried before the listing.
  tool_folder(dir + "/tc/offline/bin", {"cmake", "clang", "clang++"});
  tool_folder(dir + "/tc/offline/python/bin", {"python3"});
  tool_folder(dir + "/tc/zz/bin", {"cmake"});
  // "zz" also holds a cmake, but the offline folder is returned first.
  ASSERT_TRUE(toolchain_find_pack(pack, sizeof pack));
  const std::string p = dir + "/tc/offline";
  EXPECT_EQ(std::string(pack), p);

  toolchain_apply_env();
  EXPECT_EQ(std::string(toolchain_pack_dir()), p);
  // Expected PATH: the pack's python/bin, then its bin, then the old PATH (the empty folder).
  const std::string want_path = p + "/python/bin:" + p + "/bin:" + empty_bin;
  EXPECT_EQ(std::string(getenv("PATH")), want_path);  // python/bin ahead of bin (no "python" folder alone)
  EXPECT_EQ(std::string(getenv("VELNORA_TOOLCHAIN_DIR")), p);
  EXPECT_EQ(std::string(getenv("CC")), p + "/bin/clang");
  EXPECT_EQ(std::string(getenv("CXX")), p + "/bin/clang++");
  EXPECT_STREQ(getenv("PYTHONNOUSERSITE"), "1");
  EXPECT_EQ(getenv("SDL3_DIR"), nullptr);
  // A second application finds PATH already holding the folders and leaves it alone.
  toolchain_apply_env();
  EXPECT_EQ(std::string(getenv("PATH")), want_path);

  char msg[256] = "";
  // With the pack applied, the check passes and the cmake and python paths resolve to files inside
  // the pack.
  ASSERT_TRUE(toolchain_check_build_env(msg, sizeof msg)) << msg;
  EXPECT_EQ(std::string(toolchain_cmake_path()), p + "/bin/cmake");
  EXPECT_EQ(std::string(toolchain_python_path()), p + "/python/bin/python3");
}

TEST_F(ToolchainTest, BuildEnvironmentFromPathAndItsMessages) {
  char msg[256] = "";
  // The checks run in a fixed order: cmake, then python3, then a C compiler. Each message names
  // the first thing missing.
  EXPECT_FALSE(toolchain_check_build_env(msg, sizeof msg));
  EXPECT_STREQ(msg, "cmake was not found (no toolchain pack, none on PATH).");
  const std::string bin = tool_folder(dir + "/path-bin", {"cmake"});
  setenv("PATH", bin.c_str(), 1);
  EXPECT_FALSE(toolchain_check_build_env(msg, sizeof msg));
  EXPECT_STREQ(msg, "python3 was not found (no toolchain pack, none on PATH).");
  tool_folder(bin, {"python3"});
  EXPECT_FALSE(toolchain_check_build_env(msg, sizeof msg));
  EXPECT_STREQ(msg, "No C compiler found (toolchain pack incomplete?).");
  // A gcc on PATH is enough for the C compiler check.
  tool_folder(bin, {"gcc"});
  EXPECT_TRUE(toolchain_check_build_env(msg, sizeof msg));
  EXPECT_EQ(std::string(toolchain_cmake_path()), bin + "/cmake");
  // CMAKE naming an existing file wins over PATH.
  write_file(dir + "/other-cmake", "x", true);
  setenv("CMAKE", (dir + "/other-cmake").c_str(), 1);
  EXPECT_TRUE(toolchain_check_build_env(msg, sizeof msg));
  EXPECT_EQ(std::string(toolchain_cmake_path()), dir + "/other-cmake");
}

TEST_F(ToolchainTest, InstallFromAPickedZipAndRefusedZips) {
  setenv("VELNORA_TOOLCHAIN_CACHE", (dir + "/cache").c_str(), 1);
  const std::string good = dir + "/pack.zip";
  ASSERT_TRUE(make_zip(good, pack_entries("v1.2.3")));
  Progress pr;
  char msg[256] = "";
  // Without a zip and without download nothing is installed.
  EXPECT_EQ(toolchain_install(0, nullptr, msg, sizeof msg, Progress::fn, &pr), 0);
  // rfind with position 0 tests only whether the message starts with this prefix.
  EXPECT_EQ(std::string(msg).rfind("No portable toolchain found.", 0), 0u) << msg;
  // Installs the picked zip under the cache folder's "offline" subfolder, which also becomes the
  // active pack directory.
  ASSERT_EQ(toolchain_install(0, good.c_str(), msg, sizeof msg, Progress::fn, &pr), 1) << msg;
  EXPECT_TRUE(pr.has("Installing toolchain from zip\u2026"));
  EXPECT_TRUE(pr.has("Toolchain ready"));
  EXPECT_TRUE(exists(dir + "/cache/offline/bin/cmake"));
  EXPECT_EQ(std::string(toolchain_pack_dir()), dir + "/cache/offline");
  // A complete environment returns at once.
  pr.lines.clear();
  EXPECT_EQ(toolchain_install(1, nullptr, msg, sizeof msg, Progress::fn, &pr), 1);
  EXPECT_TRUE(pr.lines.empty());

  // Refused archives: a climbing path, an absolute one, a link, and one without a pack. Each
  // leaves the installed pack as it was.
  const std::vector<std::vector<std::pair<std::string, std::string>>> bad = {
      {{"bin/cmake", "x"}, {"../escape", "x"}},
      {{"bin/cmake", "x"}, {"/abs", "x"}},
      {{"bin/cmake", "x"}, {"link:bin/evil", "/etc/passwd"}},
      {{"readme.txt", "no tools"}}};
  for (size_t i = 0; i < bad.size(); i++) {
    const std::string z = dir + "/bad" + std::to_string(i) + ".zip";
    ASSERT_TRUE(make_zip(z, bad[i]));
    // A null progress callback and job are accepted.
    EXPECT_EQ(toolchain_install(2, z.c_str(), msg, sizeof msg, nullptr, nullptr), 0) << i;
    // Case 3 has no unsafe entry, only no pack, so it fails on the content check. The other three
    // fail during extraction.
    EXPECT_NE(std::string(msg).find(i == 3 ? "did not contain a cmake-clang-v1 pack" : "Failed to extract"),
              std::string::npos)
        << i << ": " << msg;
    // The version file of the pack installed earlier still reads v1.2.3 after each refused zip.
    EXPECT_EQ(read_file(dir + "/cache/offline/velnora-toolchain.json"), "{\"version\":\"v1.2.3\"}") << i;
    EXPECT_FALSE(exists(dir + "/escape"));
    EXPECT_FALSE(exists(dir + "/cache/offline.partial"));
  }
  EXPECT_EQ(toolchain_install(2, (dir + "/missing.zip").c_str(), msg, sizeof msg, nullptr, nullptr), 0);
  // A zip path that does not exist is reported with the path given.
  EXPECT_EQ(std::string(msg), "Toolchain zip not found: " + dir + "/missing.zip");

  // The update check compares with the pinned version only.
  char installed[64], latest[64];
  // With no pinned release, the call returns 0 and the latest version is left empty. The installed
  // version still comes from the pack's version file.
  EXPECT_EQ(toolchain_check_update(installed, sizeof installed, latest, sizeof latest), 0);
  EXPECT_STREQ(installed, "v1.2.3");
  EXPECT_STREQ(latest, "");
  const ToolchainRelease pinned{"https://example.invalid/pack.zip", "00", "1.2.10", 1000};
  toolchain_set_release_for_tests(&pinned);
  // v1.2.3 against 1.2.10: the last parts compare as 3 < 10, so an update is reported.
  EXPECT_EQ(toolchain_check_update(installed, sizeof installed, latest, sizeof latest), 1);
  EXPECT_STREQ(latest, "1.2.10");
}

// Without a pinned URL nothing is fetched: a recording curl on PATH is never started.
TEST_F(ToolchainTest, NoDownloadWithoutAPinnedRelease) {
  const std::string bin = dir + "/rec-bin";
  // The fake curl leaves a "curl.called" file beside itself whenever it is run. That is what the
  // final existence check looks for.
  write_file(bin + "/curl", "#!/bin/sh\ntouch \"$0.called\"\nexit 0\n", true);
  setenv("PATH", bin.c_str(), 1);
  setenv("VELNORA_TOOLCHAIN_CACHE", (dir + "/cache").c_str(), 1);
  char msg[256] = "";
  EXPECT_EQ(toolchain_install(1, nullptr, msg, sizeof msg, nullptr, nullptr), 0);
  EXPECT_NE(std::string(msg).find("No tool-chain download is configured"), std::string::npos) << msg;
  EXPECT_EQ(toolchain_install(2, nullptr, msg, sizeof msg, nullptr, nullptr), 0);
  char a[64], b[64];
  EXPECT_EQ(toolchain_check_update(a, sizeof a, b, sizeof b), 0);
  EXPECT_FALSE(exists(bin + "/curl.called"));
  // A non-https URL leaving the machine is never fetched either.
  EXPECT_FALSE(toolchain_download("http://example.invalid/x.zip", (dir + "/dl/x.zip").c_str(), msg, sizeof msg));
}

namespace {

// Python's static file server on a free loopback port, for the length of a test.
struct LoopbackServer {
  pid_t pid = 0;
  int port = 0;
  explicit LoopbackServer(const std::string& root) {
    // Binding to port 0 lets the kernel pick a free loopback port. getsockname reads the port
    // back, and the socket is closed so that the server can take that port.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, (sockaddr*)&a, sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, (sockaddr*)&a, &len);
    port = ntohs(a.sin_port);
    close(s);
    const std::string p = std::to_string(port);
    const char* argv[] = {kPython3.c_str(), "-m", "http.server", "--bind", "127.0.0.1", "--directory", root.c_str(),
                          p.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The server's stderr, where it logs each request, goes to /dev/null.
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawn does not search PATH, so the interpreter's full path from kPython3 is used; PATH
    // may already be narrowed at this point.
    posix_spawn(&pid, kPython3.c_str(), &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    // Polls at most 200 times, 50 ms apart, so about 10 seconds. Each try connects to the same
    // address, which now holds the chosen port.
    for (int i = 0; i < 200; i++) {  // until it answers
      int c = socket(AF_INET, SOCK_STREAM, 0);
      bool up = connect(c, (sockaddr*)&a, sizeof a) == 0;
      close(c);
      if (up) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Stops the server and reaps it so that no child outlives the test.
  ~LoopbackServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      int st;
      waitpid(pid, &st, 0);
    }
  }
  // A plain http URL on 127.0.0.1. The download here succeeds, while the http URL to a remote host
  // in NoDownloadWithoutAPinnedRelease is not fetched.
  std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + name; }
};

std::string sha256_hex(const std::string& bytes) {
  uint8_t d[32];
  sha256_digest(bytes.data(), bytes.size(), d);
  char h[65];
  // Each snprintf writes two hex digits and a terminator. The last call leaves the terminator at
  // index 64 of the 65 bytes.
  for (int i = 0; i < 32; i++) snprintf(h + 2 * i, 3, "%02x", d[i]);
  return h;
}

}  // namespace

TEST_F(ToolchainTest, PinnedDownloadOverLoopback) {
  const std::string served = dir + "/served";
  std::filesystem::create_directories(served);
  ASSERT_TRUE(make_zip(served + "/pack.zip", pack_entries("2.0")));
  const std::string digest = sha256_hex(read_file(served + "/pack.zip"));
  LoopbackServer server(served);
  ASSERT_GT(server.pid, 0);
  // The real curl, and nothing else a complete environment needs.
  const std::string bin = dir + "/curl-bin";
  std::filesystem::create_directories(bin);
  // The symlink gives a PATH that holds curl and no cmake or compiler, so the environment is
  // incomplete and a download is needed.
  ASSERT_FALSE(kCurl.empty());
  std::filesystem::create_symlink(kCurl, bin + "/curl");
  setenv("PATH", bin.c_str(), 1);
  setenv("VELNORA_TOOLCHAIN_CACHE", (dir + "/cache").c_str(), 1);

  const std::string url = server.url("pack.zip");
  // The size limit, 1 << 20, is 1,048,576 bytes, far more than the small served zip.
  const ToolchainRelease good{url.c_str(), digest.c_str(), "2.0", 1 << 20};
  toolchain_set_release_for_tests(&good);
  Progress pr;
  char msg[256] = "";
  ASSERT_EQ(toolchain_install(1, nullptr, msg, sizeof msg, Progress::fn, &pr), 1) << msg;
  EXPECT_TRUE(pr.has("Downloading portable cmake/clang (this is large; one time per machine)\u2026"));
  EXPECT_TRUE(pr.has("Unpacking toolchain\u2026"));
  // A downloaded pack goes into the "latest" subfolder, while a picked zip goes into "offline".
  EXPECT_TRUE(exists(dir + "/cache/latest/bin/cmake"));
  EXPECT_FALSE(exists(dir + "/cache/dl/cmake-clang-v1-linux-x64.zip"));  // the zip is gone after unpacking

  // A wrong digest and an oversize file are refused; the installed pack stays.
  const std::string wrong = std::string(64, '0');
  const ToolchainRelease bad_digest{url.c_str(), wrong.c_str(), "2.0", 1 << 20};
  toolchain_set_release_for_tests(&bad_digest);
  EXPECT_EQ(toolchain_install(2, nullptr, msg, sizeof msg, nullptr, nullptr), 0);
  EXPECT_NE(std::string(msg).find("checksum mismatch"), std::string::npos) << msg;
  // A limit of 64 bytes is smaller than the zip, so the download is refused before any checksum
  // check.
  const ToolchainRelease small{url.c_str(), digest.c_str(), "2.0", 64};
  toolchain_set_release_for_tests(&small);
  EXPECT_EQ(toolchain_install(2, nullptr, msg, sizeof msg, nullptr, nullptr), 0);
  EXPECT_NE(std::string(msg).find("Toolchain download failed"), std::string::npos) << msg;
  // After both refusals, the pack from the first download is still installed.
  EXPECT_EQ(read_file(dir + "/cache/latest/velnora-toolchain.json"), "{\"version\":\"2.0\"}");
  // A missing file on the server is curl's failure, with its exit code.
  const std::string missing = server.url("none.zip");
  const ToolchainRelease gone{missing.c_str(), digest.c_str(), "2.0", 1 << 20};
  toolchain_set_release_for_tests(&gone);
  EXPECT_EQ(toolchain_install(2, nullptr, msg, sizeof msg, nullptr, nullptr), 0);
  // http.server answers 404 for the missing file, and that surfaces as curl's exit code 22.
  EXPECT_NE(std::string(msg).find("Toolchain download failed (curl exit 22)"), std::string::npos) << msg;
}
