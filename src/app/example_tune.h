// A small tune built into the program, so that the desktop program has
// something to show and convert without any file: a PSID with one song that
// plays a C major arpeggio on voice 1, written for this project.
#pragma once

#include <cstdint>
#include <vector>

namespace resonote::app {

std::vector<std::uint8_t> bundledExampleTune();

}  // namespace resonote::app
