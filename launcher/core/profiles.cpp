/*
 * Holds read-only tables for each console family (button rows, controller kinds, page lists,
 * palettes and file patterns), gathered into kProfiles, and maps descriptors, ids and free text
 * onto them. zivo_profile_for_console matches the descriptor's console name whole and without case
 * against a name table, then looks the profile up by id. When no name matches, the descriptor's
 * option gates choose between the psx and snes profiles. Themes start from one default colour and
 * metric set; zivo_theme_for_console then overwrites the first 13 colours and the scanline switch
 * from a family table chosen by id prefix. Profiles are handed out as pointers into kProfiles, so
 * they stay valid for the whole program.
 */
#include "launcher/core/profiles.h"

#include "host/startup/launcher_records.h"

#include <cstring>

namespace {

// Only ASCII capitals are folded; every other byte, including non-ASCII text, is compared as it
// is.
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Both strings must end at the same step after all letters agree, so "Game Boy" does not equal
// "GAME BOY COLOR" even though one is a prefix of the other.
bool equal_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// Tries each start position in TEXT and counts how many letters of WORD agree there, stopping at
// TEXT's end so it never reads past it. Example: text "Sony ps1" with word "PS1" agrees on three
// letters from position 5, and i reaches n = 3. An empty WORD matches any non-empty TEXT at once;
// an empty TEXT matches nothing, because the loop never runs.
bool contains_nocase(const char* text, const char* word) {
  size_t n = strlen(word);
  for (const char* s = text; *s; ++s) {
    size_t i = 0;
    while (i < n && s[i] && lower(s[i]) == lower(word[i])) ++i;
    if (i == n) return true;
  }
  return false;
}

// Each entry pairs a button name with its binding row, and the rows count up from 0 in table
// order. Tables are shared: the gb and gbc profiles use the NES rows, and the nds and smsgg
// profiles use the SNES rows.
constexpr ZivoButton kSnesButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3},  {"A", 4},       {"B", 5},
                                       {"X", 6},  {"Y", 7},    {"L", 8},     {"R", 9},      {"Start", 10},  {"Select", 11}};
// These are the 24 PlayStation rows, including both sticks' directions. The single "Auto"
// controller kind below uses all of them.
constexpr ZivoButton kPsxButtons[] = {
    {"Up", 0},          {"Down", 1},           {"Left", 2},           {"Right", 3},           {"Triangle", 4},
    {"Circle", 5},      {"Cross", 6},          {"Square", 7},         {"L1", 8},              {"L2", 9},
    {"R1", 10},         {"R2", 11},            {"L3", 12},            {"R3", 13},             {"Start", 14},
    {"Select", 15},     {"L-Stick Up", 16},    {"L-Stick Down", 17},  {"L-Stick Left", 18},   {"L-Stick Right", 19},
    {"R-Stick Up", 20}, {"R-Stick Down", 21},  {"R-Stick Left", 22},  {"R-Stick Right", 23}};
constexpr ZivoButton kGbaButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
                                      {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9}};
constexpr ZivoButton kN64Buttons[] = {
    {"A", 0},       {"B", 1},        {"Z", 2},           {"Start", 3},        {"D-Pad Up", 4},     {"D-Pad Down", 5},
    {"D-Pad Left", 6}, {"D-Pad Right", 7}, {"L", 8},     {"R", 9},            {"C-Up", 10},        {"C-Down", 11},
    {"C-Left", 12}, {"C-Right", 13}, {"Stick Up", 14},   {"Stick Down", 15},  {"Stick Left", 16},  {"Stick Right", 17}};
constexpr ZivoButton kNesButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3},
                                      {"A", 4},  {"B", 5},    {"Start", 6}, {"Select", 7}};
constexpr ZivoButton kGenesisButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3}, {"A", 4},  {"B", 5},
                                          {"C", 6},  {"Start", 7}, {"X", 8},    {"Y", 9},     {"Z", 10}, {"Mode", 11}};
constexpr ZivoButton kVbButtons[] = {{"Left Up", 0},    {"Left Down", 1},   {"Left Left", 2},  {"Left Right", 3},
                                     {"Right Up", 4},   {"Right Down", 5},  {"Right Left", 6}, {"Right Right", 7},
                                     {"A", 8},          {"B", 9},           {"L", 10},         {"R", 11},
                                     {"Start", 12},     {"Select", 13}};

// Fields are id, name, note and binding row count. Genesis 3-Button's 8 matches rows 0 to 7 (Up to
// Start). 6-Button's 12 matches the whole Genesis table, adding X, Y, Z and Mode.
constexpr ZivoControllerKind kPsxKinds[] = {{1, "Auto", nullptr, 24}};
constexpr ZivoControllerKind kGenesisKinds[] = {{0, "3-Button", nullptr, 8}, {1, "6-Button", nullptr, 12}};

// Page id lists end in a null entry, because the profile stores them without a count.
const char* const kExtra[] = {"controller_config", nullptr};
const char* const kDashGame[] = {"game", "controller", nullptr};
const char* const kDashPsx[] = {"game", "controller", "save", nullptr};
const char* const kDashN64[] = {"game", "controller", "tpak", nullptr};
const char* const kDashNds[] = {"game", "controller", "identity", nullptr};
const char* const kSetSnes[] = {"video", "audio", "hotkeys", nullptr};
const char* const kSetPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char* const kSetGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
const char* const kSetVa[] = {"video", "audio", nullptr};
const char* const kSetVas[] = {"video", "audio", "system", nullptr};
const char* const kSetNds[] = {"video", "audio", "input", nullptr};

// Palette, renderer and pattern lists have no terminator; the profile keeps their length beside
// them through LIST, except renderer_labels, which is read as two texts.
const char* const kPalGba[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
const char* const kPalGb[] = {"DMG",        "Game Boy Pocket",          "Game Boy Light",
                              "Black & White", "Amber (Phosphor)",        "Super Game Boy",
                              "Super Game Boy (No Border)"};
const char* const kNesRenderers[] = {"Accelerated", "Software"};

// A pattern may appear under more than one family, such as "*.bin" for PlayStation, Game Boy
// Advance, Genesis and Virtual Boy.
const char* const kPatSnes[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
const char* const kPatPsx[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char* const kPatGba[] = {"*.gba", "*.agb", "*.bin"};
const char* const kPatN64[] = {"*.z64", "*.n64", "*.v64"};
const char* const kPatNes[] = {"*.nes"};
const char* const kPatGenesis[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char* const kPatGb[] = {"*.gb", "*.gbc", "*.sgb"};
const char* const kPatNds[] = {"*.nds", "*.srl"};
const char* const kPatVb[] = {"*.vb", "*.vboy", "*.bin"};

// N gives the element count only for a real array, not a pointer. LIST expands to the array and
// its count as two initialisers, which fill each pointer-and-count pair of ZivoPlatformProfile in
// field order, so kProfiles rows must keep the field order listed in the comment above them.
#define N(a) (int32_t)(sizeof(a) / sizeof(a[0]))
#define LIST(a) a, N(a)

// id, name, word, buttons, pad images, max players, keys/button, kinds, all players, save kind, slots,
// card hook, pad count, disc, hotkeys, pages, palettes, patterns, description, renderers, no rate, brand, wordmark
const ZivoPlatformProfile kProfiles[] = {
    {"snes", "SUPER NINTENDO", "ROM", LIST(kSnesButtons), "pad.tga", nullptr, nullptr, 8, 1, nullptr, 0, 0, 1, 1,
     nullptr, 0, 0, 0xC7FF, kDashGame, kSetSnes, kExtra, nullptr, 0, LIST(kPatSnes), "SNES ROM (.sfc .smc .fig .swc)",
     nullptr, 0, nullptr, nullptr},
    {"psx", "PLAYSTATION", "Disc", LIST(kPsxButtons), "pad.tga", "pad_analog.tga", "pad_digital.tga", 8, 2,
     LIST(kPsxKinds), 0, 2, 2, nullptr, 0, 1, 0xEC391, kDashPsx, kSetPsx, kExtra, nullptr, 0, LIST(kPatPsx),
     "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)", nullptr, 1, "brand_psx.tga", nullptr},
    {"gba", "GAME BOY ADVANCE", "ROM", LIST(kGbaButtons), "pad_gba.tga", nullptr, nullptr, 1, 0, nullptr, 0, 0, 1, 1,
     nullptr, 0, 0, 0x3F5, kDashGame, kSetGba, kExtra, LIST(kPalGba), LIST(kPatGba), "Game Boy Advance ROM (.gba)",
     nullptr, 0, nullptr, nullptr},
    {"n64", "NINTENDO 64", "ROM", LIST(kN64Buttons), "pad_n64.tga", nullptr, nullptr, 4, 1, nullptr, 0, 1, 1, 1,
     nullptr, 0, 0, 0, kDashN64, kSetVa, kExtra, nullptr, 0, LIST(kPatN64), "N64 ROM (.z64 .n64 .v64)", nullptr, 0, "",
     "wordmark_n64.tga"},
    {"nes", "NINTENDO ENTERTAINMENT SYSTEM", "ROM", LIST(kNesButtons), "pad_nes.tga", nullptr, nullptr, 4, 0, nullptr,
     0, 0, 1, 1, nullptr, 0, 0, 0, kDashGame, kSetVas, kExtra, nullptr, 0, LIST(kPatNes), "NES ROM (.nes)",
     kNesRenderers, 1, "brand_nes.tga", nullptr},
    {"genesis", "SEGA GENESIS", "ROM", LIST(kGenesisButtons), "pad_genesis.tga", nullptr, nullptr, 4, 1,
     LIST(kGenesisKinds), 0, 1, 1, nullptr, 1, 0, 0, kDashGame, kSetVa, kExtra, nullptr, 0, LIST(kPatGenesis),
     "Sega Genesis ROM (.bin/.md/.gen/.smd)", nullptr, 0, "brand_genesis.tga", nullptr},
    {"gb", "GAME BOY", "ROM", LIST(kNesButtons), "pad_gb.tga", nullptr, nullptr, 1, 2, nullptr, 0, 0, 1, 1, nullptr,
     0, 0, 0, kDashGame, kSetVas, kExtra, LIST(kPalGb), LIST(kPatGb), "Game Boy ROM (.gb/.gbc)", nullptr, 0,
     "brand_gb.tga", nullptr},
    {"gbc", "GAME BOY COLOR", "ROM", LIST(kNesButtons), "pad_gbc.tga", nullptr, nullptr, 1, 2, nullptr, 0, 0, 1, 1,
     nullptr, 0, 0, 0, kDashGame, kSetVas, kExtra, LIST(kPalGb), LIST(kPatGb), "Game Boy Color ROM (.gbc/.gb)",
     nullptr, 0, "brand_gbc.tga", nullptr},
    {"nds", "NINTENDO DS", "ROM", LIST(kSnesButtons), "pad_nds.tga", nullptr, nullptr, 1, 0, nullptr, 0, 0, 0, 0,
     nullptr, 0, 0, 0, kDashNds, kSetNds, kExtra, nullptr, 0, LIST(kPatNds), "Nintendo DS ROM (.nds .srl)", nullptr, 1,
     "brand_nds.tga", nullptr},
    {"vb", "VIRTUAL BOY", "ROM", LIST(kVbButtons), "pad.tga", nullptr, nullptr, 4, 1, nullptr, 0, 0, 1, 1, nullptr, 0,
     0, 0x7FF, kDashGame, kSetSnes, kExtra, nullptr, 0, LIST(kPatVb), "Virtual Boy ROM (.vb .vboy .bin)", nullptr, 0,
     nullptr, nullptr},
    {"smsgg", "MASTER SYSTEM", "ROM", LIST(kSnesButtons), "pad.tga", nullptr, nullptr, 2, 0, nullptr, 0, 0, 0, 0,
     nullptr, 0, 0, 0x7FF, kDashGame, kSetSnes, kExtra, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr},
};

// Holds 17 RGBA colours in ZivoThemeColour order, 11 metrics and the scanline switch set to 1.
// Family themes replace only colours 0 to 12 and the switch. Ok, Warn, Info and Shade, every
// alpha, and all metrics therefore always come from here.
const ZivoTheme kDefaultTheme = {
    {{0.039f, 0.051f, 0.086f, 1}, {0.071f, 0.09f, 0.145f, 1}, {0.078f, 0.102f, 0.157f, 1}, {0.125f, 0.165f, 0.243f, 1},
     {0.106f, 0.137f, 0.208f, 1}, {0.145f, 0.188f, 0.278f, 1}, {0.169f, 0.208f, 0.314f, 1}, {0.604f, 0.361f, 1, 1},
     {0.431f, 0.247f, 0.812f, 1}, {1, 1, 1, 1}, {0.604f, 0.361f, 1, 1}, {0.925f, 0.933f, 0.965f, 1},
     {0.529f, 0.565f, 0.659f, 1}, {0.275f, 0.89f, 0.608f, 1}, {0.961f, 0.698f, 0.235f, 1}, {0.22f, 0.882f, 0.902f, 1},
     {0, 0, 0, 0.18f}},
    {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f},
    1};

// Family themes: colours 0 to 12 (red, green, blue), then the scanline switch.
struct FamilyTheme {
  // Rows follow ZivoThemeColour order from kThemeBackground (0) to kThemeTextDim (12).
  float rgb[13][3];
  // Replaces the default's switch. Only kNes and kGe set it to 1; the other families turn
  // scanlines off.
  int32_t scanlines;
};
const FamilyTheme kPs = {{{0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f},
                          {0.11f, 0.153f, 0.251f}, {0.086f, 0.114f, 0.18f}, {0.129f, 0.176f, 0.271f},
                          {0.157f, 0.196f, 0.282f}, {0.18f, 0.49f, 1}, {0.102f, 0.353f, 0.839f}, {1, 1, 1},
                          {0.18f, 0.49f, 1}, {0.91f, 0.925f, 0.961f}, {0.494f, 0.541f, 0.639f}}, 0};
const FamilyTheme kGba = {{{0.047f, 0.043f, 0.09f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f},
                           {0.145f, 0.133f, 0.247f}, {0.118f, 0.11f, 0.2f}, {0.161f, 0.149f, 0.271f},
                           {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f}, {0.325f, 0.29f, 0.741f}, {1, 1, 1},
                           {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f}, {0.525f, 0.51f, 0.647f}}, 0};
const FamilyTheme kNds = {{{0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f},
                           {0.114f, 0.133f, 0.157f}, {0.094f, 0.11f, 0.129f}, {0.133f, 0.165f, 0.192f},
                           {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f}, {0.047f, 0.553f, 0.667f},
                           {0.02f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
                           {0.557f, 0.596f, 0.639f}}, 0};
const FamilyTheme kN64 = {{{0.075f, 0.078f, 0.086f}, {0.106f, 0.11f, 0.122f}, {0.098f, 0.102f, 0.114f},
                           {0.145f, 0.153f, 0.169f}, {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f},
                           {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f}, {0.686f, 0.145f, 0.114f}, {1, 1, 1},
                           {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f}, {0.541f, 0.557f, 0.596f}}, 0};
const FamilyTheme kNes = {{{0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f},
                           {0.149f, 0.161f, 0.18f}, {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f},
                           {0.2f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f}, {0.659f, 0.118f, 0.09f}, {1, 1, 1},
                           {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f}, {0.541f, 0.557f, 0.588f}}, 1};
const FamilyTheme kGbc = {{{0.055f, 0.039f, 0.063f}, {0.09f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f},
                           {0.157f, 0.106f, 0.176f}, {0.129f, 0.09f, 0.145f}, {0.18f, 0.125f, 0.204f},
                           {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f}, {0.643f, 0.157f, 0.451f}, {1, 1, 1},
                           {0.604f, 0.361f, 1}, {0.937f, 0.918f, 0.945f}, {0.596f, 0.541f, 0.62f}}, 0};
const FamilyTheme kGb = {{{0.043f, 0.055f, 0.031f}, {0.071f, 0.09f, 0.051f}, {0.082f, 0.102f, 0.059f},
                          {0.122f, 0.153f, 0.086f}, {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f},
                          {0.18f, 0.22f, 0.125f}, {0.545f, 0.675f, 0.059f}, {0.376f, 0.51f, 0.098f},
                          {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1}, {0.914f, 0.929f, 0.878f},
                          {0.545f, 0.573f, 0.475f}}, 0};
const FamilyTheme kGe = {{{0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f},
                          {0.106f, 0.153f, 0.235f}, {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f},
                          {0.149f, 0.204f, 0.298f}, {0.09f, 0.635f, 0.902f}, {0.055f, 0.451f, 0.702f}, {1, 1, 1},
                          {0.09f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f}, {0.498f, 0.545f, 0.643f}}, 1};

// The family id begins with PREFIX (letters without case, digits exactly).
bool id_starts(const char* id, const char* prefix) {
  // Walks PREFIX only; if ID ends first the test fails. For example, "GB" does not start with
  // "GBA". Letters fold case, so "psx" starts with "PS".
  for (; *prefix; ++id, ++prefix)
    if (!*id || lower(*id) != lower(*prefix)) return false;
  return true;
}

}  // namespace

// Returns the first profile whose id equals ID exactly, with case counting. A null ID or an
// unknown id gives null.
const ZivoPlatformProfile* zivo_profile_by_id(const char* id) {
  for (const ZivoPlatformProfile& p : kProfiles)
    if (id && strcmp(p.id, id) == 0) return &p;
  return nullptr;
}

// Without a descriptor the snes profile is used, so this never returns null as long as kProfiles
// keeps a "snes" row.
const ZivoPlatformProfile* zivo_profile_for_console(const ZivoDescriptor* d) {
  if (!d) return zivo_profile_by_id("snes");
  static const struct {
    const char* name;
    const char* id;
  } kNames[] = {{"PLAYSTATION", "psx"},
                {"SUPER NINTENDO", "snes"},
                {"NINTENDO 64", "n64"},
                {"SEGA GENESIS", "genesis"},
                {"GENESIS", "genesis"},
                {"GAME BOY ADVANCE", "gba"},
                {"NINTENDO ENTERTAINMENT SYSTEM", "nes"},
                {"NINTENDO", "nes"},
                {"FAMICOM", "nes"},
                {"FAMICOM DISK SYSTEM", "nes"},
                {"GAME BOY COLOR", "gbc"},
                {"GAME BOY", "gb"},
                {"NINTENDO DS", "nds"},
                {"MASTER SYSTEM", "smsgg"},
                {"VIRTUAL BOY", "vb"}};
  // The whole name must match, without case. "Game Boy Color" gives gbc and "famicom" gives nes,
  // but "Super Famicom" matches no entry and falls through to the gate test below.
  if (d->console_name && *d->console_name)
    for (const auto& n : kNames)
      if (equal_nocase(d->console_name, n.name)) return zivo_profile_by_id(n.id);
  // No name, or one no family answers to: the disc console's gates point to its profile.
  bool disc_like = d->offers_controller_kinds || d->offers_output_width || d->offers_renderer_choice ||
                   d->offers_supersampling || d->bios_required;
  // Any one of the five gates selects psx; a descriptor with none of them set selects snes.
  return zivo_profile_by_id(disc_like ? "psx" : "snes");
}

// Searches for words anywhere in TEXT, so the order of the tests decides mixed text. For example,
// "PS1 or SNES" gives 1 because PlayStation is tested first. Null or empty text gives 0.
int zivo_console_kind_of(const char* text) {
  if (!text || !*text) return 0;
  if (contains_nocase(text, "PLAYSTATION") || contains_nocase(text, "PSX") || contains_nocase(text, "PS1")) return 1;
  if (contains_nocase(text, "GAME BOY ADVANCE") || contains_nocase(text, "GBA")) return 2;
  if (contains_nocase(text, "SUPER NINTENDO") || contains_nocase(text, "SNES")) return 3;
  return 0;
}

// Copies the whole default set into OUT and returns OUT so calls can chain.
ZivoTheme* zivo_default_theme(ZivoTheme* out) {
  *out = kDefaultTheme;
  return out;
}

// Always starts from the default, so a null or unmatched id (for example "snes", "vb" or "smsgg")
// keeps it. GBA and GBC are tested before GB because "GB" is a prefix of both; "gbc" would
// otherwise get the Game Boy colours.
ZivoTheme* zivo_theme_for_console(ZivoTheme* out, const char* id) {
  zivo_default_theme(out);
  const FamilyTheme* f = nullptr;
  if (id) {
    if (id_starts(id, "PS")) f = &kPs;
    else if (id_starts(id, "GBA")) f = &kGba;
    else if (id_starts(id, "NDS")) f = &kNds;
    else if (id_starts(id, "N64")) f = &kN64;
    else if (id_starts(id, "NES")) f = &kNes;
    else if (id_starts(id, "GBC")) f = &kGbc;
    else if (id_starts(id, "GB")) f = &kGb;
    else if (id_starts(id, "GE")) f = &kGe;
  }
  if (f) {
    // Copies red, green and blue only; each colour keeps the default's alpha of 1.
    for (int c = 0; c < 13; ++c)
      for (int k = 0; k < 3; ++k) out->colours[c][k] = f->rgb[c][k];
    out->scanlines = f->scanlines;
  }
  return out;
}
