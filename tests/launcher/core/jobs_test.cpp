// The background job worker and its starters on a model of their own: what a poll does with each
// kind's result (missing hooks, a chained build, the setup coming back, the restart), the progress
// mirror, the starters' refusals and the first-run setup's decisions.
#include "launcher/core/jobs.h"
#include "launcher/core/model.h"
#include "mods/launcher_provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <memory>
#include <string>

namespace {

// What the fake hooks do: succeed or not, the output and error they write, progress they report.
struct HookPlan {
  // The value the fake hook returns. The tables below treat 0 as failure.
  int result = 1;
  std::string output, error;
  std::string input_seen;
  bool report = false;
};
HookPlan g_prepare, g_rebuild, g_toolchain, g_import;
// The initial -1 and a later "(null)" show that install was not called, or got no zip path.
int32_t g_toolchain_mode = -1;
std::string g_toolchain_zip;

// Output is written only when a buffer is given; install passes none. The error text is always
// written, so an empty plan clears it.
void write(const HookPlan& p, char* out, size_t out_size, char* error, size_t error_size) {
  if (out) snprintf(out, out_size, "%s", p.output.c_str());
  snprintf(error, error_size, "%s", p.error.c_str());
}
// With REPORT the hook reports a log line, waits for the test, reports a fraction, waits again.
std::atomic<int> g_reported{0}, g_released{0};
// Polls every millisecond, up to 5000 times. On timeout it returns quietly and leaves the failure
// to the expectations that follow.
void wait_for(std::atomic<int>& flag, int value) {
  for (int i = 0; i < 5000 && flag.load() < value; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
// With report set, it sends a log line (fraction -1) and then a bare fraction 0.5. Between the two
// it pauses on g_released, so the test can poll while the job is still running.
int32_t prepare(const char* in, char* out, size_t os, char* err, size_t es, ZivoProgressFn progress, void* job) {
  g_prepare.input_seen = in;
  if (g_prepare.report) {
    progress(job, -1, "log line");
    g_reported = 1;
    wait_for(g_released, 1);
    progress(job, 0.5f, "");
    g_reported = 2;
    wait_for(g_released, 2);
  }
  write(g_prepare, out, os, err, es);
  return g_prepare.result;
}
int32_t rebuild(const char* in, char* out, size_t os, char* err, size_t es, ZivoProgressFn, void*) {
  g_rebuild.input_seen = in;
  write(g_rebuild, out, os, err, es);
  return g_rebuild.result;
}
int32_t install(int32_t mode, const char* zip, char* err, size_t es, ZivoProgressFn, void*) {
  g_toolchain_mode = mode;
  g_toolchain_zip = zip ? zip : "(null)";
  write(g_toolchain, nullptr, 0, err, es);
  return g_toolchain.result;
}
// Makes the environment check fail, so the toolchain cannot be treated as usable.
int32_t env_not_ok(ZivoModel*) { return 0; }
int32_t import(void*, const char* package, const char*, const char*, const char* path, const char* source,
               ProgressFn, void*, char* err, size_t es) {
  // The record shows which file import was given as its source; the test expects the prepared
  // copy, not the selected game.
  g_import.input_seen = std::string(package) + "|" + path + "|" + source;
  snprintf(err, es, "%s", g_import.error.c_str());
  return g_import.result;
}

struct Jobs : ::testing::Test {
  std::unique_ptr<ZivoModel> model = std::make_unique<ZivoModel>();
  ZivoModel* m = model.get();
  void SetUp() override {
    // memset zeroes every field, so any hook or flag not set below starts null or 0. That includes
    // fmv_optimize_hook and the BIOS hook.
    memset(m, 0, sizeof *m);
    m->keep_cache_files = 1;
    m->toolchain_present = 1;
    m->toolchain_hooks = 1;
    m->toolchain_ready = 1;
    m->toolchain_auto_download = 1;
    // A fraction of -1 is the "no fraction" state the tests expect whenever none has been
    // reported.
    m->job_fraction = -1;
    m->prepare_hook = prepare;
    m->rebuild_hook = rebuild;
    m->toolchain_install_hook = install;
    g_prepare = g_rebuild = g_toolchain = g_import = HookPlan{};
  }
  // Waits for the worker, then polls once.
  void settle() {
    // The worker finishing is not enough: the model changes only when zivo_job_poll runs on this
    // thread.
    ASSERT_TRUE(zivo_job_wait_done(5000));
    zivo_job_poll(m);
  }
  // Marks a game as selected and fills its path and size text, as the starters look for them.
  void select(const char* path) {
    m->game_selected = 1;
    snprintf(m->game_path, sizeof m->game_path, "%s", path);
    snprintf(m->game_size_text, sizeof m->game_size_text, "1 MB");
  }
};

TEST_F(Jobs, GenerateChainsTheBuildWhichRestartsTheLauncher) {
  m->rebuild_after_generate = 1;
  m->restart_after_build = 1;
  m->setup_required = 1;
  m->generating_status = "Generating sources\u2026";
  m->rebuild_status = "Scheduling rebuild\u2026";
  select("/games/rally.sfc");
  g_prepare.output = "/games/rally.sfc";
  g_rebuild.output = "/tmp/rebuild.sh";
  // The generate job shows the model's own generating_status text.
  zivo_start_prepare_job(m);
  EXPECT_TRUE(m->job_running);
  EXPECT_STREQ(m->job_status, "Generating sources\u2026");
  settle();
  EXPECT_EQ(g_prepare.input_seen, "/games/rally.sfc");
  // The generate succeeded: the build starts at once on the produced file.
  EXPECT_TRUE(m->job_running);
  EXPECT_STREQ(m->job_status, "Scheduling rebuild\u2026");
  // The chained job is already running as a rebuild when the first poll returns.
  EXPECT_EQ(zivo_job_snapshot().kind, kJobRebuild);
  settle();
  EXPECT_EQ(g_rebuild.input_seen, "/games/rally.sfc");
  EXPECT_FALSE(m->job_running);
  // The rebuild's output becomes the relaunch target, and the action asks for a rebuild restart.
  EXPECT_STREQ(m->relaunch_target, "/tmp/rebuild.sh");
  EXPECT_STREQ(m->job_status, "Build complete \u2014 restarting\u2026");
  EXPECT_EQ(m->action, kZivoActionRebuild);
  EXPECT_TRUE(m->sources_generated);
}

TEST_F(Jobs, PollResultsPerKind) {
  struct Case {
    const char* what;
    int kind;
    int result;
    const char* output;
    const char* error;
    bool drop_hook;
    const char* want_error;
    const char* want_status;
  } cases[] = {
      {"toolchain without a hook", kJobToolchain, 1, "", "", true, "No toolchain ensure callback.", ""},
      {"toolchain ok", kJobToolchain, 1, "", "", false, "", "Build tools ready \u2014 continue with BIOS and disc."},
      {"toolchain failed", kJobToolchain, 0, "", "", false, "Toolchain install failed.", ""},
      {"rebuild without output", kJobRebuild, 1, "", "", false, "Rebuild failed.", ""},
      {"rebuild's own error wins", kJobRebuild, 0, "", "cmake exited 2", false, "cmake exited 2", ""},
      {"rebuild without a hook", kJobRebuild, 1, "", "", true, "No rebuild callback.", ""},
      {"prepare failed", kJobPrepare, 0, "", "", false, "Disc prepare failed.", ""},
      {"prepare without a hook", kJobPrepare, 1, "", "", true, "No prepare callback.", ""},
      {"prepare without a build", kJobPrepare, 1, "/out.sfc", "", false, "", "Disc ready."},
      {"fmv without a hook", kJobFmvOptimize, 1, "", "", true, "No PGO optimize callback.", ""},
      {"bios without a hook", kJobBiosPrepare, 1, "", "", true, "No BIOS prepare callback.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture runs SetUp once per test, so each case calls it again to reset the model and the
    // plans.
    SetUp();
    // Marks the job as started from the setup, which the setup-return check below relies on.
    m->setup_return = 1;
    // The fmv and BIOS cases get g_prepare, but their hooks are already null, so the plan is never
    // used.
    HookPlan& plan = c.kind == kJobToolchain ? g_toolchain : c.kind == kJobRebuild ? g_rebuild : g_prepare;
    plan.result = c.result;
    plan.output = c.output;
    plan.error = c.error;
    // The comma operator clears all three hooks in one statement.
    if (c.drop_hook) m->prepare_hook = nullptr, m->rebuild_hook = nullptr, m->toolchain_install_hook = nullptr;
    zivo_job_arm(m, c.kind, "/in.sfc");
    // zivo_job_arm is used here instead of a starter, and job_running is set by hand before the
    // worker starts.
    m->job_running = 1;
    ASSERT_EQ(zivo_job_start(m), 1);
    settle();
    EXPECT_FALSE(m->job_running);
    EXPECT_STREQ(m->job_error, c.want_error);
    EXPECT_STREQ(m->job_status, c.want_status);
    // An empty want_error means the case is expected to succeed.
    bool failed = c.want_error[0] != 0;
    // Toolchain failures are left out of the setup-return check.
    if (failed && c.kind != kJobToolchain) {
      // The setup return rule: a failed job started from the setup reopens it on its files page.
      EXPECT_TRUE(m->setup_needed);
      EXPECT_EQ(m->setup_ok, 1);
      EXPECT_FALSE(m->setup_return);
    }
  }
}

TEST_F(Jobs, ProgressMirrorsFractionAndTextApart) {
  g_prepare.report = true;
  g_prepare.output = "/x.sfc";
  g_reported = g_released = 0;
  select("/x.sfc");
  zivo_start_disc_prepare(m, "/x.sfc");
  ASSERT_TRUE(m->job_running);
  // Waits until the hook has sent its log line and paused.
  wait_for(g_reported, 1);
  zivo_job_poll(m);  // a log line: the text, not the fraction
  EXPECT_STREQ(m->job_status, "log line");
  EXPECT_EQ(m->job_fraction, -1);
  g_released = 1;
  wait_for(g_reported, 2);
  // The spinner value is kept so the test can see that a fraction poll moves it.
  float spin = m->job_spinner;
  zivo_job_poll(m);  // a fraction without text: the fraction only
  EXPECT_EQ(m->job_fraction, 0.5f);
  EXPECT_STREQ(m->job_status, "log line");
  EXPECT_NE(m->job_spinner, spin);
  g_released = 2;
  settle();
  EXPECT_FALSE(m->job_running);
  // When the job ends, the fraction goes back to -1 and the result text replaces the progress
  // text.
  EXPECT_EQ(m->job_fraction, -1);
  EXPECT_STREQ(m->job_status, "Disc ready.");
}

TEST_F(Jobs, ToolchainStarterRefusalsAndModes) {
  m->toolchain_ready = 0;
  m->toolchain_env_ok_hook = env_not_ok;
  m->toolchain_auto_download = 0;
  zivo_start_toolchain_job(m);
  EXPECT_FALSE(m->job_running);
  // No zip, no automatic download and a failing environment check refuse to start, and the step is
  // not ready.
  EXPECT_STREQ(m->job_error, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
  EXPECT_FALSE(zivo_toolchain_step_ready(m));

  // Naming a zip is enough to make the step ready. The install then runs in mode 0 with that path.
  snprintf(m->toolchain_zip_path, sizeof m->toolchain_zip_path, "/packs/cmake-clang-v1-linux-x64.zip");
  EXPECT_TRUE(zivo_toolchain_step_ready(m));
  zivo_start_toolchain_job(m);
  EXPECT_STREQ(m->job_title, "Installing build tools\u2026");
  EXPECT_STREQ(m->job_status, "Installing toolchain from zip\u2026");
  settle();
  EXPECT_EQ(g_toolchain_mode, 0);
  EXPECT_EQ(g_toolchain_zip, "/packs/cmake-clang-v1-linux-x64.zip");
  EXPECT_TRUE(m->toolchain_ready);
  EXPECT_EQ(m->setup_ok, 1);

  // An update kept for this session: no job.
  m->toolchain_update = 1;
  zivo_toolchain_keep_current(m);
  EXPECT_STREQ(m->job_status, "Keeping current toolchain \u2014 continue with BIOS and disc.");
  zivo_start_toolchain_job(m);
  EXPECT_FALSE(m->job_running);
  EXPECT_STREQ(m->job_status, "Using existing portable toolchain.");
  // An update pending with automatic download: mode 2.
  m->toolchain_keep_current = 0;
  m->toolchain_auto_download = 1;
  zivo_start_toolchain_job(m);
  EXPECT_STREQ(m->job_title, "Updating build tools\u2026");
  EXPECT_STREQ(m->job_status, "Downloading toolchain update\u2026");
  settle();
  EXPECT_EQ(g_toolchain_mode, 2);
  EXPECT_EQ(g_toolchain_zip, "(null)");

  // Without an install hook, and with tools not ready, the starter refuses with a fixed message.
  m->toolchain_install_hook = nullptr;
  m->toolchain_ready = 0;
  zivo_start_toolchain_job(m);
  EXPECT_STREQ(m->job_error, "Toolchain install is not available in this build.");
}

TEST_F(Jobs, PrepareStarterOpensTheSetupInsteadOfFailing) {
  // No game file: the setup opens on its files page.
  zivo_start_prepare_job(m);
  EXPECT_FALSE(m->job_running);
  EXPECT_TRUE(m->setup_needed);
  EXPECT_EQ(m->setup_ok, 1);
  // Tools not ready, started from the setup: it opens on the tool-chain page.
  select("/games/rally.sfc");
  m->setup_needed = 0;
  m->toolchain_ready = 0;
  m->toolchain_env_ok_hook = env_not_ok;
  m->setup_return = 1;
  zivo_start_prepare_job(m);
  EXPECT_FALSE(m->job_running);
  EXPECT_TRUE(m->setup_needed);
  EXPECT_EQ(m->setup_ok, 0);
  EXPECT_FALSE(m->setup_return);
  // A job already running is never replaced.
  m->job_running = 1;
  m->toolchain_ready = 1;
  zivo_start_disc_prepare(m, "/other.sfc");
  // The running job is left alone, and game_path still holds the earlier selection.
  EXPECT_STREQ(m->game_path, "/games/rally.sfc");
}

TEST_F(Jobs, ThreadStartFailureAndFmvRefusal) {
  select("/games/rally.sfc");
  // Forces the next worker thread start to fail. The job is not left running, and its status is
  // cleared.
  zivo_job_fail_next_start_for_tests(true);
  zivo_start_disc_prepare(m, "/games/rally.sfc");
  EXPECT_FALSE(m->job_running);
  EXPECT_STREQ(m->job_error, "Failed to start prepare thread.");
  EXPECT_STREQ(m->job_status, "");

  // A hook is present but no disc is selected: the confirm flag is cleared and an error is set.
  m->fmv_optimize_hook = rebuild;
  m->game_path[0] = 0;
  m->confirm_fmv_optimize = 1;
  zivo_start_fmv_optimize_job(m);
  EXPECT_FALSE(m->confirm_fmv_optimize);
  EXPECT_STREQ(m->job_error, "Select a disc image before optimizing FMV.");
}

TEST_F(Jobs, ContentImportChecksItsTextsAndWorksOnThePreparedCopy) {
  LauncherProvider provider{};
  provider.resource_import = import;
  m->mods = &provider;
  // No game is selected yet, so the import is refused.
  zivo_start_resource_import(m, "pkg", "feat", "res", "/music.zip");
  EXPECT_STREQ(m->mods_status, "Select your game image before importing content.");
  select("/games/rally.sfc");
  snprintf(m->settings.prepared_rom_path, sizeof m->settings.prepared_rom_path, "/cache/patched.sfc");
  // An id of 96 characters is refused and one of 95 is accepted, which puts the limit between the
  // two.
  std::string id96(96, 'r'), id95(95, 'r');
  zivo_start_resource_import(m, "pkg", "feat", id96.c_str(), "/music.zip");
  EXPECT_STREQ(m->mods_status, "The selected resource path is too long or invalid.");
  EXPECT_FALSE(m->job_running);
  zivo_start_resource_import(m, "pkg", "feat", id95.c_str(), "/music.zip");
  EXPECT_TRUE(m->job_running);
  EXPECT_STREQ(m->job_title, "Importing game content");
  // It starts on the next UI frame.
  EXPECT_TRUE(zivo_job_snapshot().start_pending);
  zivo_job_start_queued(m);
  settle();
  EXPECT_EQ(g_import.input_seen, "pkg|/music.zip|/cache/patched.sfc");
  EXPECT_STREQ(m->mods_status, "Content imported. Changes apply on PLAY.");
  // A failed import keeps the previous selection and says so in mods_status.
  g_import.result = 0;
  zivo_start_resource_import(m, "pkg", "feat", "res", "/music.zip");
  zivo_job_start_queued(m);
  settle();
  EXPECT_STREQ(m->mods_status, "Content import failed; previous selection retained.");
}

TEST_F(Jobs, SetupCanFinishTable) {
  struct Case {
    // The table expects finishing to need a selected game and no running job. A required BIOS must
    // be ready, and a required setup must have generated sources.
    bool selected, running, bios_required, bios_ready, setup_required, generated, want;
  } cases[] = {
      {true, false, false, false, false, false, true},  {false, false, false, false, false, false, false},
      {true, true, false, false, false, false, false},  {true, false, true, false, false, false, false},
      {true, false, true, true, false, false, true},    {true, false, false, false, true, false, false},
      {true, false, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.selected) select("/games/rally.sfc");
    m->job_running = c.running;
    m->bios_required = c.bios_required;
    m->bios_ready = c.bios_ready;
    m->setup_required = c.setup_required;
    m->sources_generated = c.generated;
    EXPECT_EQ(zivo_setup_can_finish(m), c.want) << c.selected << c.running << c.bios_required << c.bios_ready
                                                << c.setup_required << c.generated;
  }
  SetUp();
  select("/games/rally.sfc");
  m->setup_needed = 1;
  snprintf(m->job_status, sizeof m->job_status, "x");
  // Finishing closes the setup and clears the job status text.
  zivo_setup_finish(m);
  EXPECT_FALSE(m->setup_needed);
  EXPECT_STREQ(m->job_status, "");
}

}  // namespace
