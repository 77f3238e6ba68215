// TickConverter: see the header.
#include "writers/tick_converter.h"

#include <cmath>

namespace {

// Truncation toward zero that never leaves the range of the result (NaN and
// negative values give 0): the settings reach here unchecked.
std::uint64_t truncateToTicks(double value) {
    if (!(value > 0)) return 0;
    if (value >= 18446744073709549568.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(value);
}

}  // namespace

TickConverter::TickConverter(const ConversionSettings& settings, const ConversionClock& clock)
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
}

std::uint32_t TickConverter::tempoValue() const {
    const std::uint64_t value = truncateToTicks(static_cast<double>(microsecondsPerQuarter_) + 0.5);
    return value > 0xFFFFFF ? 0xFFFFFFu : static_cast<std::uint32_t>(value);
}

std::uint64_t TickConverter::now() const {
    if (!scaling_) return clock_.totalMicroseconds;
    return truncateToTicks(static_cast<double>(clock_.totalMicroseconds) * speedScale_);
}

std::uint64_t TickConverter::deltaTicks(std::uint64_t t) {
    const std::uint64_t relative = t > startMark_ ? t - startMark_ : 0;
    std::uint64_t ticks = 0;
    if (consumed_ < relative)
        ticks = truncateToTicks(static_cast<double>(relative - consumed_) / microsecondsPerTick_ + 0.5);
    consumed_ += truncateToTicks(static_cast<double>(ticks) * microsecondsPerTick_);
    return ticks;
}
