// A small generic title for tests and the headless runner: it stands in for the port layer's
// GameInfo until that layer exists. Its frame hook runs the frame driver, its render hook draws
// the frame's lines, its state hooks carry the frame driver's record, and a console reset sends
// the next frame back to the reset vector.
#pragma once

struct GameInfo;

const GameInfo* generic_title_info();
