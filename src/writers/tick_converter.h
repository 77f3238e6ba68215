// TickConverter: from conversion time to MIDI delta ticks.
//
// Events are stamped with `now()` (the conversion clock's microseconds,
// times the speed scale when one is set) while the conversion runs, and
// turned into delta ticks only when the file is written, with the tempo that
// is final by then. `consumed` advances by the microseconds that the ticks
// actually written stand for, so each delta absorbs the rounding of the
// previous ones and the track never drifts from the real times.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "writers/conversion_clock.h"
#include "writers/writer_options.h"

namespace resonote {

class TickConverter {
public:
    // Starts at the settings' tempo, or at 100 BPM when the tempo is to be
    // detected (the detection then only moves the beat grid).
    TickConverter(const WriterOptions& settings, const ConversionClock& clock);

    void setBPM(float bpm);
    float bpm() const { return bpm_; }
    std::int32_t ppq() const { return ppq_; }
    float microsecondsPerTick() const { return microsecondsPerTick_; }
    float microsecondsPerQuarter() const { return microsecondsPerQuarter_; }
    bool scaling() const { return scaling_; }

    // The 24-bit value of the set-tempo meta event (microseconds per quarter
    // note, rounded), limited to what three bytes hold.
    std::uint32_t tempoValue() const;

    std::uint64_t now() const;
    void markStart() { startMark_ = now(); }
    std::uint64_t startMark() const { return startMark_; }
    void reset() { consumed_ = 0; }

    // Ticks from the previous event to an event stamped t; call in event
    // order after reset(). Times before the start mark count as at it.
    std::uint64_t deltaTicks(std::uint64_t t);

private:
    const ConversionClock& clock_;
    float bpm_;
    std::int32_t ppq_;
    float microsecondsPerTick_ = 0;
    float microsecondsPerQuarter_ = 0;
    float speedScale_;
    bool scaling_;
    std::uint64_t startMark_ = 0;
    std::uint64_t consumed_ = 0;

    // The ticks of a gap and the microseconds they stand for depend on the
    // gap alone (at a fixed tempo), and the gaps between frames repeat: the
    // last few are kept, direct-mapped by the gap. The float chain behind
    // one delta is a long dependent sequence that each event otherwise waits
    // for. setBPM() empties it.
    struct GapMemo {
        std::uint64_t gap = 0;  // 0: empty (a gap of 0 never gets here)
        std::uint64_t ticks = 0;
        std::uint64_t consumed = 0;
    };
    static constexpr std::size_t kGapMemoSize = 64;
    std::array<GapMemo, kGapMemoSize> gapMemo_{};
};

}  // namespace resonote
