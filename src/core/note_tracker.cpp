#include "core/note_tracker.h"

#include <algorithm>

namespace resonote {

namespace {

int distinctBytes(const WaveSequence& sequence) {
    int distinct = 0;
    for (int i = 0; i < sequence.length; ++i) {
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j)
            seen = sequence.bytes[static_cast<unsigned>(j)] == sequence.bytes[static_cast<unsigned>(i)];
        if (!seen) ++distinct;
    }
    return distinct;
}

int countOf(const WaveSequence& sequence, std::uint8_t value) {
    int count = 0;
    for (int i = 0; i < sequence.length; ++i) count += sequence.bytes[static_cast<unsigned>(i)] == value;
    return count;
}

}  // namespace

void NoteTracker::reset() {
    sounds_.clear();
    for (OpenNote& note : open_) note = OpenNote{};
}

void NoteTracker::onsetStep(int voice, std::uint8_t previousControl, std::span<CapturedFrame> frames) {
    CapturedFrame& frame = frames.back();
    const int frameVoice = voice % kVoiceCount;
    const auto v = static_cast<std::size_t>(frameVoice);
    frame.soundIndex[v] = -1;
    frame.noiseNote[v] = 0;
    const std::uint8_t control = frame.control(frameVoice);
    // A note starts when the gate rises, or when the play call cleared and
    // set it again (a hard restart the register values cannot show).
    if ((control & 1) && (!(previousControl & 1) || frame.gateClearWritten[v])) {
        finishNote(voice, frames);
        startNote(voice, frames.size() - 1, frames);
    }
    recordWaveform(voice, control);
    OpenNote& note = open_[static_cast<std::size_t>(voice)];
    if (note.active) note.opening.add(control);
}

void NoteTracker::startNote(int voice, std::size_t frameIndex, std::span<CapturedFrame> frames) {
    OpenNote& note = open_[static_cast<std::size_t>(voice)];
    if (note.active) finishNote(voice, frames);
    note.active = true;
    note.sequence = WaveSequence{};
    note.sequence.voice = voice;
    note.startFrame = frameIndex;
    note.opening = NoteOpening{};
}

void NoteTracker::recordWaveform(int voice, std::uint8_t control) {
    const auto w = static_cast<std::uint8_t>(control & waveform::kMask);
    OpenNote& note = open_[static_cast<std::size_t>(voice)];
    if (w < waveform::kTriangle || !note.active || note.sequence.full()) return;
    if (!note.sequence.empty() && note.sequence.back() == w) return;
    note.sequence.push(w);
}

void NoteTracker::finishNote(int voice, std::span<CapturedFrame> frames) {
    OpenNote& note = open_[static_cast<std::size_t>(voice)];
    // A note that never selected a waveform has no sound.
    if (!note.active || note.sequence.empty()) return;

    WaveSequence& sequence = note.sequence;
    const int distinct = distinctBytes(sequence);
    const bool hasNoise = countOf(sequence, waveform::kNoise) > 0;
    if (distinct > 1) trimRepeats(sequence, hasNoise ? 2 * distinct : distinct);

    // The note stays open after this (it is replaced by the next start), so
    // a note ended by the next one on its voice is finished, and counted,
    // twice; the second time it finds its own sequence.
    int index = -1;
    for (auto& sound : sounds_) {
        if (sound.sequence.sameBytes(sequence)) {
            index = sound.index;
            ++sound.count;
            sound.voices.insert(voice);
            break;
        }
    }
    if (index < 0) {
        SoundRecord sound;
        sound.index = static_cast<std::int32_t>(sounds_.size());
        sound.count = 1;
        sound.hasNoise = countOf(sequence, waveform::kNoise) > 0;
        sound.shared = false;
        sound.length = sequence.length;
        sound.sequence = sequence;
        sound.voices.insert(voice);
        index = sound.index;
        sounds_.push_back(sound);
    }
    if (note.startFrame < frames.size()) {
        CapturedFrame& start = frames[note.startFrame];
        const auto local = static_cast<std::size_t>(voice % kVoiceCount);
        start.soundIndex[local] = index;
        start.noiseNote[local] = note.opening.isNoise() ? 1 : 0;
    }
}

void NoteTracker::trimRepeats(WaveSequence& sequence, int limit) {
    const int length = sequence.length;
    if (length < 2) return;
    const auto at = [&](int i) { return sequence.bytes[static_cast<unsigned>(i)]; };
    const std::uint8_t last = at(length - 1);
    int occurrence = length - 2;
    while (occurrence >= 0 && at(occurrence) != last) --occurrence;
    if (occurrence < 0) return;
    const int p = occurrence + 1;
    const int cycle = length - p;
    for (int i = 0; i < p; ++i)
        if (at(i) != at(i + cycle)) return;
    for (int removed = 0; sequence.length > limit && removed < p; ++removed) sequence.pop();
}

namespace {

// Melodic channels handed out from 0 upwards; 9 (MIDI channel 10) is the
// percussion channel and never handed out.
class ChannelPool {
public:
    ChannelPool() {
        for (int channel = 15; channel >= 0; --channel)
            if (channel != ChannelTable::kPercussionChannel) stack_.push_back(channel);
    }
    bool empty() const { return stack_.empty(); }
    int top() const { return stack_.back(); }
    void pop() { stack_.pop_back(); }

private:
    std::vector<int> stack_;
};

void handOutChannels(SoundRecord& record, ChannelPool& pool, ChannelTable& table) {
    bool served = false;
    while (!pool.empty() && !record.voices.empty()) {
        const int channel = pool.top();
        if (!record.shared) pool.pop();
        table.set(record.voices.takeSmallest(), record.index, channel);
        served = true;
    }
    if (record.shared && served) pool.pop();
}

}  // namespace

bool assignChannels(std::vector<SoundRecord> records, int attempt, int noiseMode, ChannelTable& table) {
    // Most used first; equal counts keep their order of first appearance.
    std::stable_sort(records.begin(), records.end(),
                     [](const SoundRecord& a, const SoundRecord& b) { return a.count > b.count; });
    table.reset(records.size());
    const std::size_t sharedCount = std::min(records.size(), static_cast<std::size_t>(std::max(attempt, 0)));
    for (std::size_t i = records.size() - sharedCount; i < records.size(); ++i) records[i].shared = true;

    if (noiseMode >= 3) {
        for (auto& record : records) {
            if (!record.pureNoise()) continue;
            while (!record.voices.empty())
                table.set(record.voices.takeSmallest(), record.index, ChannelTable::kPercussionChannel);
        }
    }

    ChannelPool pool;
    // Set once any record is left with voices unserved, not just the last
    // one handled: the last in the order is often a sound whose voices the
    // first sweep already served, and a success there would hide sounds
    // earlier in the order that got no channel (their notes would vanish
    // although sharing more sounds makes room for them).
    bool outOfChannels = false;
    const auto handle = [&](SoundRecord& record) {
        handOutChannels(record, pool, table);
        if (!record.voices.empty()) outOfChannels = true;
    };
    for (auto& record : records)
        if (!record.hasNoise) handle(record);
    for (auto& record : records) {
        if (record.hasNoise && (noiseMode < 1 || record.pureNoise())) continue;
        handle(record);
    }
    return !outOfChannels;
}

int assignChannelsWithRetries(const std::vector<SoundRecord>& sounds, int noiseMode, ChannelTable& table) {
    for (int attempt = 0; attempt < 16; ++attempt)
        if (assignChannels(sounds, attempt, noiseMode, table)) return attempt;
    return -1;
}

}  // namespace resonote
