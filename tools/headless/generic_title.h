// The bare frame-driver title of the tests, the benchmarks, `headless` and `vortle-cart`: any
// cartridge runs on it with none of the game port's patches (they would write bytes a cartridge
// owns). Its frame hook runs the frame driver, its render hook draws the frame's lines, its state
// hooks carry the frame driver's record, and a console reset sends the next frame back to the
// reset vector.
#pragma once

struct GameInfo;

const GameInfo* generic_title_info();
