// The launcher's side of the mod service over a provider written here: which features show,
// search and order, disable-all with a refusal rolled back, install texts, and PLAY's commit at
// once or through the preparation job (started, finished, cancelled, checked ready, armed in the
// background), frame by frame as the UI loop drives it.
#include "launcher/core/mod_ops.h"
#include "launcher/core/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Fake {
  std::vector<ProviderFeatureInfo> features;
  std::string error;
  int refuse_enable_of = -1;  // feature index whose enable answers 0
  int commit_result = 1;
  int check_result = 0;
  int commits = 0;
  std::string committed_path;
  std::atomic<int> progress_answer{1};
  std::atomic<bool> hold{false};
  int installs = 0;
};
Fake* g;

ProviderFeatureInfo feature(const char* pkg, const char* id, const char* name, const char* group, int enabled) {
  ProviderFeatureInfo f;
  memset(&f, 0, sizeof f);
  snprintf(f.package_id, sizeof f.package_id, "%s", pkg);
  snprintf(f.feature_id, sizeof f.feature_id, "%s", id);
  snprintf(f.name, sizeof f.name, "%s", name);
  snprintf(f.group, sizeof f.group, "%s", group);
  f.enabled = enabled;
  return f;
}

int32_t count(void*) { return (int32_t)g->features.size(); }
int32_t get(void*, int32_t i, ProviderFeatureInfo* out) {
  if (i < 0 || i >= (int)g->features.size()) return 0;
  *out = g->features[i];
  return 1;
}
int32_t enable(void*, const char* pkg, const char* id, int32_t on) {
  for (size_t i = 0; i < g->features.size(); ++i)
    if (!strcmp(g->features[i].package_id, pkg) && !strcmp(g->features[i].feature_id, id)) {
      if ((int)i == g->refuse_enable_of) {
        g->error = std::string("cannot change ") + id;
        return 0;
      }
      g->features[i].enabled = on;
      return 1;
    }
  return 0;
}
const char* error(void*) { return g->error.c_str(); }
int32_t install(void*, const char* path) {
  ++g->installs;
  if (strstr(path, "bad")) {
    g->error = "not a package";
    return 0;
  }
  return 1;
}
int32_t commit(void*, const char* path) {
  ++g->commits;
  g->committed_path = path;
  if (!g->commit_result) g->error = "commit refused";
  return g->commit_result;
}
int32_t commit_progress(void*, const char* path, ProgressFn progress, void* job) {
  g->committed_path = path;
  for (int step = 0; step < 2000; ++step) {
    if (!progress(job, step / 2000.0f, "copying")) {
      g->error = "stopped";
      return 0;
    }
    if (!g->hold) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return g->commit_result;
}
int32_t check(void*, const char*) { return g->check_result; }
int context_token;
void* context(void*) { return &context_token; }

struct ModOps : ::testing::Test {
  Fake fake;
  LauncherProvider p{};
  std::unique_ptr<ZivoModel> model = std::make_unique<ZivoModel>();
  ZivoModel* m = model.get();
  std::unique_ptr<ZivoPrepareJob> job = std::make_unique<ZivoPrepareJob>();
  void SetUp() override {
    g = &fake;
    p.feature_count = count;
    p.feature_get = get;
    p.feature_enable = enable;
    p.error = error;
    p.install = install;
    p.commit = commit;
    memset(m, 0, sizeof *m);
    m->mods = &p;
    m->game_selected = 1;
    snprintf(m->game_path, sizeof m->game_path, "/games/rally.sfc");
  }
  void TearDown() override {
    if (job->worker.joinable()) job->worker.join();
    zivo_prepare_job_publish(nullptr);
  }
  // UI-loop frames until the job has finished and been applied (or LIMIT frames).
  void frames(int limit = 4000) {
    for (int i = 0; i < limit; ++i) {
      zivo_prepare_job_frame_begin(m, job.get(), false);
      zivo_prepare_job_frame_end(m, job.get(), true);
      if (!job->running && !job->start_pending) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(ModOps, UsabilitySearchAndOrder) {
  ProviderFeatureInfo locked_off = feature("pkg", "a", "A", "", 0);
  locked_off.hidden_unless_on = 1;
  ProviderFeatureInfo locked_on = locked_off;
  locked_on.enabled = 1;
  EXPECT_FALSE(zivo_mod_feature_usable(&p, &locked_off));
  EXPECT_TRUE(zivo_mod_feature_usable(&p, &locked_on));
  EXPECT_FALSE(zivo_mod_feature_locked(&p, &locked_on));
  p.flags.lock_hidden_features = 1;
  EXPECT_FALSE(zivo_mod_feature_usable(&p, &locked_on));  // under a lock word even when on
  EXPECT_TRUE(zivo_mod_feature_locked(&p, &locked_on));
  fake.features = {locked_on, feature("other", "b", "B", "", 0)};
  EXPECT_FALSE(zivo_mod_package_usable(&p, "pkg"));
  EXPECT_TRUE(zivo_mod_package_usable(&p, "other"));
  EXPECT_TRUE(zivo_mod_package_usable(&p, "nofeatures"));
  EXPECT_EQ(zivo_mod_usable_feature_count(&p), 1);

  ProviderFeatureInfo dev = feature("tools", "trace", "Trace", "Debug", 0);
  dev.maturity = 2;
  EXPECT_TRUE(zivo_mod_feature_matches("developer", &dev));
  EXPECT_TRUE(zivo_mod_feature_matches("TRACE", &dev));
  EXPECT_FALSE(zivo_mod_feature_matches("experimental", &dev));
  EXPECT_TRUE(zivo_mod_feature_matches("", &dev));
  ProviderPackageInfo pkg;
  memset(&pkg, 0, sizeof pkg);
  snprintf(pkg.author, sizeof pkg.author, "Some Author");
  EXPECT_TRUE(zivo_mod_package_matches("some auth", &pkg));

  std::vector<ZivoFeatureEntry> list = {{0, feature("p", "z", "Zed", "Visual", 0)},
                                        {1, feature("p", "y", "Why", "", 0)},
                                        {2, feature("p", "x", "Ex", "Audio", 0)},
                                        {3, feature("a", "x", "Ex", "Audio", 0)}};
  std::sort(list.begin(), list.end(), zivo_mod_feature_less);
  EXPECT_EQ(list[0].index, 1);  // the empty group ("General") first
  EXPECT_EQ(list[1].index, 3);  // then by group, name, package id
  EXPECT_EQ(list[2].index, 2);
  EXPECT_EQ(list[3].index, 0);
}

TEST_F(ModOps, DisableAllRollsBackWhenAFeatureRefuses) {
  fake.features = {feature("p", "one", "One", "", 1), feature("p", "two", "Two", "", 1),
                   feature("p", "three", "Three", "", 1), feature("p", "four", "Four", "", 1)};
  fake.refuse_enable_of = 2;
  EXPECT_FALSE(zivo_mod_disable_all(m));
  for (const ProviderFeatureInfo& f : fake.features) EXPECT_EQ(f.enabled, 1) << f.feature_id;
  EXPECT_STREQ(m->mods_status, "cannot change three");
  fake.refuse_enable_of = -1;
  EXPECT_TRUE(zivo_mod_disable_all(m));
  for (const ProviderFeatureInfo& f : fake.features) EXPECT_EQ(f.enabled, 0) << f.feature_id;
  EXPECT_STREQ(m->mods_status, "All mod features disabled. Changes apply on PLAY.");
}

TEST_F(ModOps, InstallAndSingleFeatureTexts) {
  zivo_mod_install_done(m, &p, nullptr);
  EXPECT_EQ(fake.installs, 0);
  zivo_mod_install_done(m, &p, "/mods/good.zuvido");
  EXPECT_STREQ(m->mods_status, "Package installed. Changes apply when you press PLAY.");
  zivo_mod_install_done(m, &p, "/mods/bad.zuvido");
  EXPECT_STREQ(m->mods_status, "not a package");
  fake.error.clear();
  p.install = nullptr;
  zivo_mod_install_done(m, &p, "/mods/good.zuvido");
  EXPECT_STREQ(m->mods_status, "The mod operation failed.");
  fake.features = {feature("p", "one", "One", "", 0)};
  EXPECT_TRUE(zivo_mod_set_feature_enabled(m, &fake.features[0], true));
  EXPECT_EQ(fake.features[0].enabled, 1);
  m->job_running = 1;  // options may not change while a job runs
  EXPECT_FALSE(zivo_mod_set_feature_enabled(m, &fake.features[0], false));
}

TEST_F(ModOps, PlayCommitsAtOnceWithoutBackgroundPreparation) {
  // Outside the UI loop.
  zivo_mod_apply_before_play(m);
  EXPECT_EQ(m->action, kZivoActionLaunch);
  EXPECT_EQ(fake.committed_path, "/games/rally.sfc");
  // Inside it, a refused commit keeps the launcher on the Mods screen with the provider's text.
  m->action = 0;
  zivo_prepare_job_publish(job.get());
  fake.commit_result = 0;
  zivo_mod_apply_before_play(m);
  EXPECT_EQ(m->action, 0);
  EXPECT_EQ(m->screen, 4);
  EXPECT_STREQ(m->mods_status, "commit refused");
  fake.commit_result = 1;
  zivo_mod_apply_before_play(m);
  EXPECT_EQ(m->action, kZivoActionLaunch);
  EXPECT_STREQ(m->mods_status, "");
}

TEST_F(ModOps, BackgroundPreparationRunsTheCommitOnTheWorker) {
  zivo_prepare_job_publish(job.get());
  p.flags.use_prepare_job = 1;
  p.commit_progress = commit_progress;
  zivo_mod_apply_before_play(m);
  EXPECT_TRUE(job->running);
  EXPECT_TRUE(job->play_after);
  EXPECT_EQ(m->action, 0);
  // Pressing PLAY again while it runs does nothing.
  zivo_mod_apply_before_play(m);
  frames();
  EXPECT_EQ(m->action, kZivoActionLaunch);  // launched without another click
  EXPECT_EQ(fake.committed_path, "/games/rally.sfc");

  // Cancel during the commit: "Preparation canceled.", the Mods screen, no launch.
  m->action = 0;
  fake.hold = true;
  zivo_mod_apply_before_play(m);
  zivo_prepare_job_frame_end(m, job.get(), false);  // the thread starts on the next frame
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard<std::mutex> h(job->lock);
      if (job->progress_text[0]) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  job->cancel = 1;
  frames();
  fake.hold = false;
  EXPECT_EQ(m->action, 0);
  EXPECT_EQ(m->screen, 4);
  EXPECT_STREQ(m->mods_status, "Preparation canceled.");
}

TEST_F(ModOps, CheckedReadyLaunchesAndArmingStartsInTheBackground) {
  zivo_prepare_job_publish(job.get());
  p.flags.use_prepare_job = 1;
  p.prepare_check = check;
  p.prepare_context = context;
  fake.check_result = 1;
  zivo_mod_apply_before_play(m);
  EXPECT_EQ(m->action, kZivoActionLaunch);  // ready: no job
  EXPECT_FALSE(job->running);
  EXPECT_EQ(fake.commits, 0);

  // A settled game arms the job in the background once; the commit runs without PLAY.
  m->action = 0;
  job->armed = 0;
  fake.check_result = 0;
  frames();
  EXPECT_EQ(fake.commits, 1);
  EXPECT_EQ(m->action, 0);  // armed in the background: no launch by itself
  frames();
  EXPECT_EQ(fake.commits, 1);  // the same provider, path and context are not armed again
  // Hosted in a game, PLAY (RESUME) always commits at once.
  m->hosted_in_game = 1;
  zivo_mod_apply_before_play(m);
  EXPECT_EQ(fake.commits, 2);
  EXPECT_EQ(m->action, kZivoActionLaunch);
}

}  // namespace
