// ConversionClock: the time of the conversion.
//
// The converter owns it and hands it to the writer it constructs, which only
// reads it. The first pass advances it by one frame (one play call) at a time
// in CPU cycles; the replay sets it from every frame's time stamp.
// Header-only.
#pragma once

#include <cstdint>

namespace resonote {

struct ConversionClock {
    std::uint32_t cycleAccumulator = 0;  // CPU cycles counted into the current second
    std::uint32_t minutes = 0;
    std::uint32_t seconds = 0;            // 0..59
    std::uint32_t microseconds = 0;       // within the second
    std::uint32_t totalMicroseconds = 0;  // wraps at 2^32 (after about 71 minutes)

    std::uint32_t wholeSeconds() const { return minutes * 60 + seconds; }

    // Adds one frame of frameCycles CPU cycles at a CPU clock of cpuClockHz.
    // A frame that ends within 14 cycles of a whole second, on either side,
    // ends that second exactly: 50 PAL frames of 19705 cycles are 2 cycles
    // more than 985248, and without the snap the time stamps would drift
    // against the music's real seconds.
    void advanceFrame(std::uint16_t frameCycles, std::uint32_t cpuClockHz) {
        advanceFrame(frameCycles, cpuClockHz, microsecondsPerCycle(cpuClockHz));
    }
    // The same, with microsecondsPerCycle(cpuClockHz) worked out by the
    // caller once for every frame of a song: the division is a good part
    // of a light tune's frame outside its play call.
    void advanceFrame(std::uint16_t frameCycles, std::uint32_t cpuClockHz, double microsecondsPerCycle) {
        cycleAccumulator += frameCycles;
        const std::uint32_t difference =
            cycleAccumulator >= cpuClockHz ? cycleAccumulator - cpuClockHz : cpuClockHz - cycleAccumulator;
        bool secondEnds = false;
        if (cycleAccumulator >= cpuClockHz) {
            cycleAccumulator = difference < 15 ? 0 : cycleAccumulator - cpuClockHz;
            secondEnds = true;
        } else if (difference < 15) {
            cycleAccumulator = 0;
            secondEnds = true;
        }
        if (secondEnds && ++seconds == 60) {
            seconds = 0;
            ++minutes;
        }
        microseconds = static_cast<std::uint32_t>(microsecondsPerCycle * cycleAccumulator + 0.5);
        updateTotal();
    }
    static double microsecondsPerCycle(std::uint32_t cpuClockHz) { return 1000000.0 / static_cast<double>(cpuClockHz); }

    // Sets the time to s whole seconds and u microseconds; the cycle
    // accumulator is left alone (the replay never advances the clock).
    void setTime(std::uint32_t s, std::uint32_t u) {
        minutes = s / 60;
        seconds = s % 60;
        microseconds = u;
        updateTotal();
    }

    bool operator==(const ConversionClock&) const = default;

private:
    void updateTotal() { totalMicroseconds = microseconds + wholeSeconds() * 1000000u; }
};

}  // namespace resonote
