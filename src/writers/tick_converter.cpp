// TickConverter: see the header.
#include "writers/tick_converter.h"

#include <cmath>

namespace resonote {

namespace {

// Truncation toward zero that never leaves the range of the result (NaN and
// negative values give 0): the settings reach here unchecked.
std::uint64_t truncateToTicks(double value) {
    if (!(value > 0)) return 0;
    if (value >= 18446744073709549568.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(value);
}

}  // namespace

TickConverter::TickConverter(const WriterOptions& settings, const ConversionClock& clock)
    : clock_(clock),
      bpm_(settings.detectTempo ? 100.0f : settings.tempo),
      ppq_(settings.timebase),
      speedScale_(settings.speedScale),
      scaling_(std::fabs(settings.speedScale - 1.0f) > 0.001f) {
    setBPM(bpm_);
}

void TickConverter::setBPM(float bpm) {
    bpm_ = bpm;
    microsecondsPerTick_ = 60000000.0f / (static_cast<float>(ppq_) * bpm_);
    microsecondsPerQuarter_ = 60000000.0f / bpm_;
    gapMemo_ = {};
}

std::uint32_t TickConverter::tempoValue() const {
    const std::uint64_t value = truncateToTicks(static_cast<double>(microsecondsPerQuarter_) + 0.5);
    return value > 0xFFFFFF ? 0xFFFFFFu : static_cast<std::uint32_t>(value);
}

// The clock's own total wraps at 2^32 microseconds (71 min 35 s); the time
// is taken from its seconds and microseconds instead, in 64 bits, so a long
// conversion keeps its events apart. Below the wrap both are the same.
//
// The products and quotients are evaluated in the precision of the fields:
// an integer time with a single-precision factor gives a single-precision
// result, and only the rounding "+ 0.5" is done in double, so ticks round
// exactly as C arithmetic on these fields does.
std::uint64_t TickConverter::now() const {
    const std::uint64_t total = std::uint64_t{clock_.wholeSeconds()} * 1000000u + clock_.microseconds;
    if (!scaling_) return total;
    return truncateToTicks(static_cast<float>(total) * speedScale_);
}

std::uint64_t TickConverter::deltaTicks(std::uint64_t t) {
    const std::uint64_t relative = t > startMark_ ? t - startMark_ : 0;
    if (consumed_ >= relative) return 0;  // no ticks, and none to account for
    const std::uint64_t gap = relative - consumed_;
    GapMemo& memo = gapMemo_[gap % kGapMemoSize];
    if (memo.gap != gap) {
        memo.gap = gap;
        memo.ticks = truncateToTicks(static_cast<float>(gap) / microsecondsPerTick_ + 0.5);
        memo.consumed = truncateToTicks(static_cast<float>(memo.ticks) * microsecondsPerTick_);
    }
    consumed_ += memo.consumed;
    return memo.ticks;
}

}  // namespace resonote
