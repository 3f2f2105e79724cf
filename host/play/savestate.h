// Save states in memory: the guarded envelope ("RSGUARD" 0x02, payload length, the title's
// state identity, payload, the game image's block, CRC-32) around the payload (state header
// "SLTR" or "SLP1" with version 11, console stream, title extension), and the save and load
// sequences every state user goes through. A load is checked whole (identity, length, CRC-32,
// the game image, header, the title's verify hook, the picture processor's "PPU0" tag and size,
// a dry pass of the console stream) before anything live changes; if the real pass
// still fails, the machine saved just before it is loaded back and the load reports false.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct StateStream;

constexpr uint64_t kStateMaxBytes = 16ull << 20;  // the largest state file taken

bool state_guard_identity_ok(const char* identity);
// Writes the envelope around a payload already placed at offset 48 of BUFFER, with the running
// game image's block after it. Gives the whole size (payload + 84), the size it would take when
// BUFFER is null, or 0 on failure. Without SEAL the closing CRC-32 is left for savestate_seal_memory.
uint64_t state_guard_wrap(uint8_t* buffer, uint64_t capacity, uint64_t payload_length, const char* identity,
                          bool seal = true);
// Takes either form of the envelope; IMAGE (when given) is the state's image block, or null for
// a state written before states named their game image.
bool state_guard_unwrap(const uint8_t* data, uint64_t size, const char* identity, const uint8_t** payload,
                        uint64_t* payload_length, const uint8_t** image = nullptr);

// The state of the running game; null BUFFER measures. The size, or 0 on failure.
uint64_t savestate_write_memory(uint8_t* buffer, uint64_t capacity);
// As savestate_write_memory, with the envelope's closing CRC-32 not yet computed: a state kept in
// memory that may never be loaded (the rewind ring's) pays for it only when it is. The bytes
// become savestate_write_memory's when savestate_seal_memory completes them.
uint64_t savestate_write_memory_unsealed(uint8_t* buffer, uint64_t capacity);
// The same bytes as savestate_write_memory_unsealed, through S (a writing stream of the caller's):
// the payload from its place on, then the envelope's head before it and its tail after it. S
// takes each byte once, the head's last. The size, or 0 on failure.
uint64_t savestate_write_stream_unsealed(StateStream* s);
// Puts the closing CRC-32 into a state savestate_write_memory_unsealed wrote (SIZE bytes long);
// a state without the envelope has none and is left as it is.
void savestate_seal_memory(uint8_t* data, uint64_t size);
// Loads a state. A player's load (not run-ahead's) first puts the battery RAM and records it
// replaces in their files; when they can reach no file it refuses, says why on screen and on
// standard error, and changes nothing.
bool savestate_load_memory(const uint8_t* data, uint64_t size);
// Successful state loads so far (state_epoch adds the console resets).
uint64_t savestate_load_count();
// Run-ahead's rollback: while set, a load keeps the S-DSP output ring (the sound already queued
// for the player), leaves the audio output path running and does not count as a load.
void savestate_set_runahead_restoring(bool on);
bool savestate_runahead_restoring();

// Why the last state save or load failed, in a few words a player can act on ("No space left on
// device", "version 12, this build reads 11", "checksum mismatch", ...); "" after a success.
const char* savestate_last_error();

// A state file, written in one step: a failure keeps the file that was there.
bool savestate_write_file(const char* path);
// Reads a state file whole (at most 16 MiB) and loads it.
bool savestate_load_file(const char* path);
// The battery RAM and the records window (empty without them) the state file PATH carries, the
// running game left as it was. False when the file cannot be read or loaded.
bool savestate_file_battery(const char* path, std::vector<uint8_t>* sram, std::vector<uint8_t>* records);
