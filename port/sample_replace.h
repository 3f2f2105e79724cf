// Replacing one of the game's BRR samples from a mod: a ready .brr file of the slot's exact size,
// or a WAV recording stretched or squeezed to the slot's sample count and encoded block by block,
// keeping each block's loop and end flags.
#pragma once
#include <cstdint>

void port_sample_replace(const char* path, const char* display_name, uint32_t address);
// Encodes 16 wanted samples into one 9-byte block (header, 8 data bytes), keeping the flag bits
// (loop and end) given; P1 and P2 carry the decoder's state in and out. A first block uses filter
// 0 only.
void port_brr_encode_block(const int16_t wanted[16], int* p1, int* p2, bool first, uint8_t flags, uint8_t out[9]);
// Decodes the 8 data bytes with SHIFT and FILTER from P1 and P2 as the S-DSP does and answers the
// sum of the squared differences to WANTED; DECODED (optional) gets the 16 output samples.
uint64_t port_brr_block_error(const uint8_t data[8], int shift, int filter, int* p1, int* p2, const int16_t wanted[16],
                              int16_t decoded[16]);
