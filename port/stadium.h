// The four Stadiums and their courses. The game image carries Stadiums 3 and 4 and picks one by
// the ROM byte $81:800C; Stadiums 1 and 2 are played as 3 and 4 with the courses of the companion
// data set s1.sfc (the "Gen A ROM"), extracted once per run, and with the race background rows of
// the game image patched to the companion set's words while its courses are active. Course data
// reaches the game's course buffer ($7F:4000, 4,096 cells) through the recompiled engine's
// replacement of the game's decoder (`port_course_load_body`) or, in the native engine, through
// the course-number hook after the hand-written decoder ran; a custom course file has the last
// word in both.
#pragma once
#include <cstdint>

struct CpuState;

// 1 to 4 (4 before any selection).
int port_stadium_number();
// 1 once a Stadium was selected.
int port_stadium_selected();
// Chooses the Stadium (outside 1 to 4 means 4); 1 and 2 need the companion courses and fall back
// to 3 and 4 with a "[vortle] Stadium %d needs data/s1.sfc" line when they are not there. Writes
// the ROM byte $81:800C of the game image.
void port_stadium_select(int stadium);
// A freshly loaded game image holds its own race rows (from the init hook of every console).
void port_stadium_image_loaded();
// Start-up, once per run: the course set game.courses or game.stadium ask for.
void port_courses_select();
// Makes WANTED (-1 own courses, 0 Stadium 1's, 1 Stadium 2's; game.courses 1 or 2 overrides it)
// the active course set when its data is there. 0 when a companion set was wanted and none is
// active, else 1.
int port_courses_select_for(int wanted);
// The active course set: -1, 0 or 1.
int port_course_set();

// 1 when the companion course streams are extracted (loads them on the first call only).
int port_stadium_data_load();

// The race background rows where the companion set and the game image differ.
struct RaceRowDiff {
  uint32_t offset;     // image offset of the tile word
  uint16_t companion;  // the companion set's word
  uint16_t own;        // the game image's word
};
constexpr int kRaceRowDiffMax = 64;
// Walks the 48 race-row lists of both images in step and records the differing tile words.
void port_race_rows_compare(const uint8_t* companion, const uint8_t* image, uint32_t image_size);
const RaceRowDiff* port_race_rows(int* count);

// The replacement of the game's course decoder CourseLoadBody ($01:A130 / $81:A130): decodes the
// course X / 2 into the course buffer, leaves the registers as the game's loop leaves them and
// continues at $81:A18B. Returns that code's unwind count.
uint32_t port_course_load_body(CpuState* cpu);
// Native engine: lays the active set's course (or a custom course file) over the course buffer.
void port_course_file_load(int course);
// The hand-written course loader hands the course number here after decoding (native engine only).
void native_course_number_hook(int course);
// The game tests whether X is 3 or 1 where Stadium 3 and 4 courses branch; with the Stadium 1 and
// 2 courses only 3 takes the branch. Answers the game's result for Stadiums 3 and 4.
int port_stadium_branch_test(int value, int game_result);

// A custom course file's run bytes in $40-$7F (the companion set's spelling) become $80-$BF,
// unless the buffer already uses $80-$BF.
void port_course_runs_convert(uint8_t* buffer, uint32_t length);

// Tests only: forget the Stadium, the course set, the extracted streams and the race-row records;
// EXPECTED_CRC >= 0 replaces the build's checksum of the Stadium 1 dump (-1 the build's own,
// -2 none known).
void port_stadium_reset_for_tests(int64_t expected_crc = -1);
