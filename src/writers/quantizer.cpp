// Quantizer: see the header.
#include "writers/quantizer.h"

#include <algorithm>
#include <array>

namespace resonote {

namespace {

constexpr int kChannels = 16;
// Stands for "no note" in noteOf, sounding and previous; no index into the notes can reach it.
constexpr std::size_t kNone = SIZE_MAX;

// Only the kind of message counts, not the velocity, so a note-on of velocity 0 passes too.
bool isNote(const MidiEvent& e) {
    const int kind = e.status() & 0xF0;
    return e.length == 3 && (kind == MidiEvent::kNoteOn || kind == MidiEvent::kNoteOff);
}

// Status bytes from 0xF0 up belong to no channel, so quantizeNotes leaves those events at their
// ticks.
bool isChannelMessage(const MidiEvent& e) { return e.length > 0 && e.status() >= 0x80 && e.status() < 0xF0; }

struct Snapped {
    std::uint64_t start = 0;  // grid steps
    std::uint64_t end = 0;
};

}  // namespace

// Adding n before dividing by 2n rounds to the nearest tick, halves up: with ppq 10 and 4 steps,
// step 1 lies at 2.5 and gives 24 / 8 = 3. Working from the step number keeps rounding errors from
// adding up along the grid.
std::uint64_t gridTick(std::uint64_t step, int ppq, int steps) {
    const auto p = static_cast<std::uint64_t>(ppq);
    const auto n = static_cast<std::uint64_t>(steps);
    return (2 * step * p + n) / (2 * n);
}

// The same rounding the other way: with ppq 120 and 4 steps, tick 100 gives 920 / 240 = step 3 and
// the halfway tick 105 gives 960 / 240 = step 4.
std::uint64_t nearestStep(std::uint64_t tick, int ppq, int steps) {
    const auto p = static_cast<std::uint64_t>(ppq);
    const auto n = static_cast<std::uint64_t>(steps);
    return (2 * tick * n + p) / (2 * p);
}

void quantizeNotes(std::span<const MidiEvent> events, std::span<const NoteSpan> notes,
                   std::vector<std::uint64_t>& ticks, int ppq, int steps) {
    if (steps < 1 || ppq < 1) return;
    // Each channel's notes in the order they started.
    std::vector<std::size_t> order(notes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int ca = events[notes[a].on].channel();
        const int cb = events[notes[b].on].channel();
        if (ca != cb) return ca < cb;
        return notes[a].on < notes[b].on;
    });

    std::vector<Snapped> snapped(notes.size());
    std::size_t previous = kNone;
    for (const std::size_t n : order) {
        const NoteSpan& note = notes[n];
        if (previous != kNone && events[notes[previous].on].channel() != events[note.on].channel()) previous = kNone;
        Snapped& s = snapped[n];
        s.start = nearestStep(ticks[note.on], ppq, steps);
        // The original ticks decide whether the notes overlapped, since snapping can hide it. With
        // 30-tick steps, notes at 0-10, 10-20 and 20-30 snap to starts 0, 0 and 1, and the lines
        // below move them to 0, 1 and 2.
        if (previous != kNone && ticks[note.on] >= ticks[notes[previous].off]) {
            Snapped& before = snapped[previous];
            s.start = std::max(s.start, before.start + 1);
            // This only shortens, so a rest that survives the snapping stays. The earlier note
            // keeps at least one step, because s.start is already past its start.
            before.end = std::min(before.end, s.start);
        }
        s.end = std::max(nearestStep(ticks[note.off], ppq, steps), s.start + 1);
        previous = n;
    }

    // The other events of a channel: clamped into the note sounding when they
    // were made, or between the notes around them.
    std::vector<std::size_t> noteOf(events.size(), kNone);
    for (std::size_t n = 0; n < notes.size(); ++n) {
        noteOf[notes[n].on] = n;
        noteOf[notes[n].off] = n;
    }
    std::array<std::size_t, kChannels> sounding;
    sounding.fill(kNone);
    std::array<std::uint64_t, kChannels> lastEnd{};
    std::array<std::vector<std::size_t>, kChannels> between;
    std::vector<std::uint64_t> result = ticks;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const MidiEvent& e = events[i];
        if (!isChannelMessage(e)) continue;
        const auto c = static_cast<std::size_t>(e.channel());
        const std::size_t n = noteOf[i];
        if (isNote(e) && n != kNone) {
            const Snapped& s = snapped[n];
            const std::uint64_t start = gridTick(s.start, ppq, steps);
            const std::uint64_t end = gridTick(s.end, ppq, steps);
            if (i == notes[n].on) {
                result[i] = start;
                // The start may have moved to an earlier tick, so events waiting since the last
                // note are pulled back to it.
                for (const std::size_t b : between[c]) result[b] = std::min(result[b], start);
                between[c].clear();
                sounding[c] = n;
            } else {
                result[i] = end;
                // Overlapping notes can end in another order than they started, hence the maximum.
                lastEnd[c] = std::max(lastEnd[c], end);
                if (sounding[c] == n) sounding[c] = kNone;
            }
            continue;
        }
        if (sounding[c] != kNone) {
            const Snapped& s = snapped[sounding[c]];
            // The clamp needs its bounds in order, which holds because a snapped end lies at least
            // one step after its start.
            result[i] = std::clamp(ticks[i], gridTick(s.start, ppq, steps), gridTick(s.end, ppq, steps));
        } else {
            result[i] = std::max(ticks[i], lastEnd[c]);
            between[c].push_back(i);
        }
    }
    ticks = std::move(result);
}

}  // namespace resonote
