// Direct upload: the sound driver and music data the game would send byte by byte through the
// boot program's port protocol are copied straight into sound RAM, with only the hand-shakes at
// the start and the end done through the emulated ports, so the SPC700 ends up where the real
// protocol would have left it.
//
// The stream is a run of blocks {u16 length, u16 address, length bytes}, little-endian; a block
// of length 0 ends it and its address is the entry point. At most 512 data blocks.
#pragma once
#include <cstddef>
#include <cstdint>

struct ApuState;

constexpr uint32_t kSpcUploadMaxBlocks = 512;
constexpr uint64_t kSpcUploadDrainBound = 4194304;
constexpr uint64_t kSpcUploadHandshakeBound = 1048576;

// Uploads the stream at `stream`, of which `available` bytes lie inside the cartridge image
// (every header and data range is checked against it; a stream that runs past it is refused
// with a diagnostic). `stream_addr24` is the CPU address of the stream, for the messages.
// `sound_budget` is the console's sound budget, cleared on a fresh unit. Takes the emulator
// lock. True when the stream was transferred and the hand-over completed.
bool apu_upload_stream(ApuState* apu, double* sound_budget, const uint8_t* stream, size_t available,
                       uint32_t stream_addr24, bool wait_ready);
