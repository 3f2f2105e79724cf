/* The table through which the launcher's Mods page drives the mod runtime, and the records the
 * provider functions fill. This header is the launcher's ABI: plain C records with fixed layouts
 * (asserted below), 32-bit ints, NUL-terminated narrow texts cut to their arrays. The launcher
 * zero-fills each record before a call; the provider zero-fills it again and writes the fields it
 * owns. A null slot means the launcher's feature for it is absent. */
#ifndef QL_MODS_LAUNCHER_PROVIDER_H
#define QL_MODS_LAUNCHER_PROVIDER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A credit pairs a display name with a link; both are fixed char arrays, so a longer text is cut
   to 63 or 255 bytes plus its terminating NUL, and the record is exactly 320 bytes with no
   padding. */
typedef struct ProviderCredit {
  char name[64];
  char url[256];
} ProviderCredit;

/* One row of the package list, filled by package_get for an index below package_count. Char arrays
   come first and the int32 words last, so every field starts at a 4-byte boundary and no padding
   appears; the asserts below pin the size at 4148. */
typedef struct ProviderPackageInfo {
  char id[96];
  char version[32];
  char name[128];
  char author[96];
  ProviderCredit credits[8];
  /* Tells the reader how many entries of credits are filled; the array itself holds eight. */
  int32_t credit_count;
  char description[512];
  char license[64];
  char project_label[128];
  char project_url[256];
  char status[256];
  /* These flags and counts are int32_t rather than bool or int, so their width is the same on both
     sides of the ABI. */
  int32_t enabled;
  int32_t option_count;
  int32_t removable;
  int32_t needs_attention;
} ProviderPackageInfo;

/* One installed version of a package, read with version_get for an index below version_count of
   the same package id; 32 bytes of text plus two int32 give 40 bytes. */
typedef struct ProviderVersionInfo {
  char version[32];
  int32_t selected;
  int32_t removable;
} ProviderVersionInfo;

/* Like the package row but for one feature, keyed by both feature_id and package_id, the pair that
   the feature_* slots take as arguments. */
typedef struct ProviderFeatureInfo {
  char feature_id[96];
  char package_id[96];
  char version[32];
  char package_name[128];
  char name[128];
  char author[96];
  ProviderCredit credits[8];
  int32_t credit_count;
  char description[512];
  char project_label[128];
  char project_url[256];
  char group[96];
  char status[256];
  int32_t enabled;
  int32_t option_count;
  int32_t needs_attention;
  /* The eight int32 words from enabled onward close the record and add 32 bytes, as the size
     assert below counts. */
  int32_t camera_controls;
  int32_t hidden_unless_on;
  int32_t maturity; /* 0 stable, 1 experimental, 2 developer */
  int32_t quick_mod;
  int32_t vsync_off;
} ProviderFeatureInfo;

/* One option, returned by option_get for package options and by feature_option_get for feature
   options, so both paths share one layout. */
typedef struct ProviderOptionInfo {
  char id[96];
  char label[128];
  char description[512];
  char group[96];
  char value[128];
  char default_value[128];
  int32_t type; /* 0 boolean, 1 choice, 2 any other */
  /* min, max and step are int64_t, so 4 padding bytes follow type on a target that aligns them to
     8; the assert placing min at 1096 rather than 1092 depends on that. */
  int64_t min;
  int64_t max;
  int64_t step;
  /* Choices are fetched through choice_get or feature_choice_get by an index counted from zero. */
  int32_t choice_count;
  int32_t read_only;
  int32_t slider;
  int32_t wheel_allowed; /* the mouse wheel may change the value */
  int64_t display_scale;
} ProviderOptionInfo;

/* A value text and a label text of 128 bytes each, 256 bytes in all. */
typedef struct ProviderChoiceInfo {
  char value[128];
  char label[128];
} ProviderChoiceInfo;

/* Shared by diagnostic_get and load_error_get, so per-package diagnostics and load errors reach
   the launcher in the same 900-byte form. */
typedef struct ProviderDiagnosticInfo {
  int32_t severity; /* 2: an error */
  char key[192];
  char message[512];
  char related_package_id[96];
  char related_feature_id[96];
} ProviderDiagnosticInfo;

/* One resource of a feature, returned by feature_resource_get; path is the widest text in the
   header at 1024 bytes, and feature_resource_set_path takes a resource_id with a new path. */
typedef struct ProviderResourceInfo {
  char id[96];
  char label[128];
  char description[512];
  char path[1024];
  char status[256];
  char file_patterns[128];
  char file_description[128];
  int32_t required;
  int32_t ok;
  char format[64];
  int32_t import_content;
} ProviderResourceInfo;

/* Slot 30: two 32-bit words in one pointer-sized slot. */
typedef struct LauncherProviderFlags {
  /* On 64-bit targets the two 4-byte words fill the one 8-byte slot exactly; the slot asserts
     below run only there. */
  int32_t lock_hidden_features;
  int32_t use_prepare_job;
} LauncherProviderFlags;

/* Progress of a launcher job: fraction 0..1, or -1 for a text-only line; an answer of 0 asks the
 * caller to stop. The job is the launcher's and opaque here. */
typedef int32_t (*ProgressFn)(void* job, float fraction, const char* text);

/* Slots 24 and 28 to 35 are the launcher's extensions; this runtime leaves them null. */
typedef struct LauncherProvider {
  /* Slot 0 holds data rather than code; every function slot takes a void* user as its first
     argument. */
  void* user_data;                                                                     /* 0 */
  int32_t (*package_count)(void* user);                                                /* 1 */
  int32_t (*package_get)(void* user, int32_t index, ProviderPackageInfo* out);         /* 2 */
  int32_t (*option_get)(void* user, const char* package_id, int32_t index, ProviderOptionInfo* out); /* 3 */
  int32_t (*choice_get)(void* user, const char* package_id, const char* option_id, int32_t index,
                        ProviderChoiceInfo* out);                                      /* 4 */
  int32_t (*version_count)(void* user, const char* package_id);                        /* 5 */
  int32_t (*version_get)(void* user, const char* package_id, int32_t index, ProviderVersionInfo* out); /* 6 */
  int32_t (*install)(void* user, const char* archive_path);                            /* 7 */
  int32_t (*remove)(void* user, const char* package_id, const char* version);          /* 8 */
  int32_t (*enable)(void* user, const char* package_id, int32_t enabled);              /* 9 */
  int32_t (*select)(void* user, const char* package_id, const char* version);          /* 10 */
  int32_t (*set_option)(void* user, const char* package_id, const char* option_id, const char* value); /* 11 */
  int32_t (*commit)(void* user, const char* rom_path);                                 /* 12 */
  const char* (*error)(void* user);                                                    /* 13 */
  int32_t (*feature_count)(void* user);                                                /* 14 */
  int32_t (*feature_get)(void* user, int32_t index, ProviderFeatureInfo* out);         /* 15 */
  int32_t (*feature_option_get)(void* user, const char* package_id, const char* feature_id, int32_t index,
                                ProviderOptionInfo* out);                              /* 16 */
  int32_t (*feature_choice_get)(void* user, const char* package_id, const char* feature_id, const char* option_id,
                                int32_t index, ProviderChoiceInfo* out);               /* 17 */
  int32_t (*feature_enable)(void* user, const char* package_id, const char* feature_id, int32_t enabled); /* 18 */
  int32_t (*feature_set_option)(void* user, const char* package_id, const char* feature_id, const char* option_id,
                                const char* value);                                    /* 19 */
  int32_t (*diagnostic_count)(void* user, const char* package_id, const char* feature_id); /* 20 */
  int32_t (*diagnostic_get)(void* user, const char* package_id, const char* feature_id, int32_t index,
                            ProviderDiagnosticInfo* out);                              /* 21 */
  /* Slots 22 and 23 are text pointers, not functions, yet each still takes one pointer-sized slot,
     which keeps the later slot numbers in step with the offsets asserted below. */
  const char* package_extension;                                                       /* 22 */
  const char* file_dialog_text;                                                        /* 23 */
  int32_t (*netplay_mods_clear)(void* user, const char* game_path);                   /* 24 */
  int32_t (*feature_resource_count)(void* user, const char* package_id, const char* feature_id); /* 25 */
  int32_t (*feature_resource_get)(void* user, const char* package_id, const char* feature_id, int32_t index,
                                  ProviderResourceInfo* out);                          /* 26 */
  int32_t (*feature_resource_set_path)(void* user, const char* package_id, const char* feature_id,
                                       const char* resource_id, const char* path);     /* 27 */
  int32_t (*load_error_count)(void* user);                                             /* 28 */
  int32_t (*load_error_get)(void* user, int32_t index, ProviderDiagnosticInfo* out);   /* 29 */
  /* flags sits where slot 30 would hold a pointer: 8 bytes at offset 240 on a 64-bit target. */
  LauncherProviderFlags flags;                                                         /* 30 */
  int32_t (*prepare_check)(void* user, const char* game_path);                        /* 31 */
  void* (*prepare_context)(void* user);                                                /* 32 */
  int32_t (*quick_mods_set)(void* user, const char* package_id, const char* feature_id, int32_t on); /* 33 */
  /* progress and job travel together; per the ProgressFn contract above, an answer of 0 from
     progress asks the caller to stop. */
  int32_t (*commit_progress)(void* user, const char* game_path, ProgressFn progress, void* job); /* 34 */
  /* error and error_capacity give the function a buffer together with its size in bytes, alongside
     the same progress and job pair as commit_progress. */
  int32_t (*resource_import)(void* user, const char* package_id, const char* feature_id, const char* resource_id,
                             const char* resource_path, const char* source_image_path, ProgressFn progress,
                             void* job, char* error, size_t error_capacity);          /* 35 */
} LauncherProvider;

/* The provider functions of this runtime, in table order. */
int32_t provider_package_count(void* user);
/* Each declaration has the same type as its table slot, so the runtime's table can store these
   functions without casts; the 24 of them cover slots 1 to 21 and 25 to 27. */
int32_t provider_package_get(void* user, int32_t index, ProviderPackageInfo* out);
int32_t provider_option_get(void* user, const char* package_id, int32_t index, ProviderOptionInfo* out);
int32_t provider_choice_get(void* user, const char* package_id, const char* option_id, int32_t index,
                            ProviderChoiceInfo* out);
int32_t provider_version_count(void* user, const char* package_id);
int32_t provider_version_get(void* user, const char* package_id, int32_t index, ProviderVersionInfo* out);
int32_t provider_install(void* user, const char* archive_path);
int32_t provider_remove(void* user, const char* package_id, const char* version);
int32_t provider_enable(void* user, const char* package_id, int32_t enabled);
int32_t provider_select(void* user, const char* package_id, const char* version);
int32_t provider_set_option(void* user, const char* package_id, const char* option_id, const char* value);
int32_t provider_commit(void* user, const char* rom_path);
const char* provider_error(void* user);
int32_t provider_feature_count(void* user);
int32_t provider_feature_get(void* user, int32_t index, ProviderFeatureInfo* out);
int32_t provider_feature_option_get(void* user, const char* package_id, const char* feature_id, int32_t index,
                                    ProviderOptionInfo* out);
int32_t provider_feature_choice_get(void* user, const char* package_id, const char* feature_id,
                                    const char* option_id, int32_t index, ProviderChoiceInfo* out);
int32_t provider_feature_enable(void* user, const char* package_id, const char* feature_id, int32_t enabled);
int32_t provider_feature_set_option(void* user, const char* package_id, const char* feature_id,
                                    const char* option_id, const char* value);
int32_t provider_diagnostic_count(void* user, const char* package_id, const char* feature_id);
int32_t provider_diagnostic_get(void* user, const char* package_id, const char* feature_id, int32_t index,
                                ProviderDiagnosticInfo* out);
/* Here the resource functions follow diagnostic_get directly, while in the table slots 22 to 24
   come between them. */
int32_t provider_feature_resource_count(void* user, const char* package_id, const char* feature_id);
int32_t provider_feature_resource_get(void* user, const char* package_id, const char* feature_id, int32_t index,
                                      ProviderResourceInfo* out);
int32_t provider_feature_resource_set_path(void* user, const char* package_id, const char* feature_id,
                                           const char* resource_id, const char* path);

/* The runtime's own table (constant for the whole run). */
const LauncherProvider* mod_launcher_provider_table(void);

#ifdef __cplusplus
}
#endif

/* The layouts the launcher reads. */
#ifdef __cplusplus
#define QL_PROVIDER_ASSERT(cond, msg) static_assert(cond, msg)
#else
/* C++ uses static_assert and C11 uses _Static_assert, so the same asserts compile in both
   languages and stop the build when a layout drifts. */
#define QL_PROVIDER_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* 36 slots of 8 bytes make 288; adding, removing or widening any field of the table changes this
   total. */
QL_PROVIDER_ASSERT(sizeof(LauncherProvider) == 36 * 8, "LauncherProvider has 36 pointer-sized slots");
/* Slot n sits at n times 8 bytes: commit at 96, package_extension at 176, netplay_mods_clear at
   192, feature_resource_count at 200, flags at 240, prepare_check at 248, resource_import at 280. */
QL_PROVIDER_ASSERT(offsetof(LauncherProvider, commit) == 12 * 8, "slot 12");
QL_PROVIDER_ASSERT(offsetof(LauncherProvider, package_extension) == 22 * 8, "slot 22");
QL_PROVIDER_ASSERT(offsetof(LauncherProvider, feature_resource_count) == 25 * 8, "slot 25");
QL_PROVIDER_ASSERT(offsetof(LauncherProvider, flags) == 30 * 8, "slot 30");
QL_PROVIDER_ASSERT(offsetof(LauncherProvider, netplay_mods_clear) == 24 * 8, "slot 24");
QL_PROVIDER_ASSERT(offsetof(LauncherProvider, prepare_check) == 31 * 8, "slot 31");
QL_PROVIDER_ASSERT(offsetof(LauncherProvider, resource_import) == 35 * 8, "slot 35");
#endif
/* These record asserts sit outside the 64-bit guard, so they are checked on every target. */
QL_PROVIDER_ASSERT(sizeof(ProviderCredit) == 320, "ProviderCredit layout");
/* 352 is id 96 plus version 32 plus name 128 plus author 96; eight 320-byte credits then put
   credit_count at 2912. */
QL_PROVIDER_ASSERT(offsetof(ProviderPackageInfo, credit_count) == 352 + 8 * 320, "ProviderPackageInfo layout");
/* After credit_count's 4 bytes, description, license, project_label and project_url bring status
   to 3876. */
QL_PROVIDER_ASSERT(offsetof(ProviderPackageInfo, status) == 352 + 8 * 320 + 4 + 512 + 64 + 128 + 256,
                   "ProviderPackageInfo layout");
/* Status's 256 bytes plus 16 for the four trailing int32 make 4148. */
QL_PROVIDER_ASSERT(sizeof(ProviderPackageInfo) == 352 + 8 * 320 + 4 + 512 + 64 + 128 + 256 + 256 + 16,
                   "ProviderPackageInfo layout");
QL_PROVIDER_ASSERT(sizeof(ProviderVersionInfo) == 40, "ProviderVersionInfo layout");
/* 576 is 96+96+32+128+128+96, so credit_count lands at 3136, enabled at 4388 and the whole record
   ends at 4420. */
QL_PROVIDER_ASSERT(offsetof(ProviderFeatureInfo, credit_count) == 576 + 8 * 320, "ProviderFeatureInfo layout");
QL_PROVIDER_ASSERT(offsetof(ProviderFeatureInfo, enabled) == 576 + 8 * 320 + 4 + 512 + 128 + 256 + 96 + 256,
                   "ProviderFeatureInfo layout");
QL_PROVIDER_ASSERT(sizeof(ProviderFeatureInfo) == 576 + 8 * 320 + 4 + 512 + 128 + 256 + 96 + 256 + 8 * 4,
                   "ProviderFeatureInfo layout");
/* type at 1088 is the sum of the six text arrays: 96+128+512+96+128+128. */
QL_PROVIDER_ASSERT(offsetof(ProviderOptionInfo, type) == 1088, "ProviderOptionInfo layout");
QL_PROVIDER_ASSERT(offsetof(ProviderOptionInfo, min) == 1096, "ProviderOptionInfo layout");
/* choice_count at 1120 follows min at 1096, max at 1104 and step at 1112 with no gap. */
QL_PROVIDER_ASSERT(offsetof(ProviderOptionInfo, choice_count) == 1120, "ProviderOptionInfo layout");
QL_PROVIDER_ASSERT(offsetof(ProviderOptionInfo, wheel_allowed) == 1132, "ProviderOptionInfo layout");
/* display_scale at 1136 needs no padding because wheel_allowed ends exactly there; 8 more bytes
   give 1144. */
QL_PROVIDER_ASSERT(offsetof(ProviderOptionInfo, display_scale) == 1136, "ProviderOptionInfo layout");
QL_PROVIDER_ASSERT(sizeof(ProviderOptionInfo) == 1144, "ProviderOptionInfo layout");
QL_PROVIDER_ASSERT(sizeof(ProviderChoiceInfo) == 256, "ProviderChoiceInfo layout");
/* key at offset 4 means no padding follows severity; the total is 900. */
QL_PROVIDER_ASSERT(offsetof(ProviderDiagnosticInfo, key) == 4, "ProviderDiagnosticInfo layout");
QL_PROVIDER_ASSERT(sizeof(ProviderDiagnosticInfo) == 4 + 192 + 512 + 96 + 96, "ProviderDiagnosticInfo layout");
/* 2272 is the seven text arrays 96+128+512+1024+256+128+128; required and ok take 8 bytes, putting
   format at 2280, and format's 64 bytes plus import_content's 4 give 2348. */
QL_PROVIDER_ASSERT(offsetof(ProviderResourceInfo, required) == 2272, "ProviderResourceInfo layout");
QL_PROVIDER_ASSERT(offsetof(ProviderResourceInfo, format) == 2280, "ProviderResourceInfo layout");
QL_PROVIDER_ASSERT(sizeof(ProviderResourceInfo) == 2348, "ProviderResourceInfo layout");
#undef QL_PROVIDER_ASSERT

#endif
