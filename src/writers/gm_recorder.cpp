// gm::Recorder: see the header.
#include "writers/gm_recorder.h"

#include <algorithm>

#include "writers/smf_file.h"
#include "writers/voice_values.h"

namespace resonote {

namespace gm {

void Recorder::noteStarted(int channel, int voice, int note, int sound) {
    if (channel < 0 || channel >= 16) return;
    profiles_[static_cast<std::size_t>(channel)].noteStarted(voice, note, sound);
}

// The writer calls this just before adding the note-on, so onIndex is the place that event is
// about to take. The voice then points at the hit about to be pushed, and the starting frame is
// measured like any held one.
void Recorder::drumStarted(std::size_t onIndex, const VoiceValues& state, int voice) {
    if (voice < 0 || voice >= kMaxVoiceCount) return;
    Hit hit;
    hit.on = onIndex;
    hit.measure.startFrequency = state.frequency;
    voiceHit_[static_cast<std::size_t>(voice)] = hits_.size();
    hits_.push_back(hit);
    frameHeld(kPercussionChannel, voice, state);
}

void Recorder::frameHeld(int channel, int voice, const VoiceValues& state) {
    if (channel < 0 || channel >= 16) return;
    if (channel != kPercussionChannel) {
        profiles_[static_cast<std::size_t>(channel)].frameHeld(state);
        return;
    }
    if (voice < 0 || voice >= kMaxVoiceCount || voiceHit_[static_cast<std::size_t>(voice)] == kNone) return;
    DrumHit& hit = hits_[voiceHit_[static_cast<std::size_t>(voice)]].measure;
    hit.peakLevel = std::max(hit.peakLevel, state.envelopeLevel);
    // The first nonzero frequency seen with noise stays; at zero the next noise frame may still
    // set it.
    if (hit.noiseFrequency == 0 && (state.control & VoiceControl::kNoise)) hit.noiseFrequency = state.frequency;
}

void Recorder::noteEnded(std::size_t onIndex, std::size_t offIndex) {
    notes_.push_back({onIndex, offIndex});
    // Voices share the percussion channel, so the hit to close is found by its note-on index.
    for (auto& hit : voiceHit_)
        if (hit != kNone && hits_[hit].on == onIndex) hit = kNone;
}

// Needs every index in notes_ and hits_ to lie inside events. A hit without a note-off keeps its
// provisional key.
void Recorder::settleDrums(std::vector<MidiEvent>& events) const {
    std::vector<std::size_t> offOf(events.size(), kNone);
    for (const NoteSpan& note : notes_) offOf[note.on] = note.off;
    for (const Hit& hit : hits_) {
        const std::size_t off = offOf[hit.on];
        if (off == kNone) continue;
        // Microseconds, not ticks: noise at $5000 lasting 200000 is a short hit and gets key 42.
        const std::uint8_t key = drumKey(hit.measure, events[off].time() - events[hit.on].time());
        events[hit.on].bytes[1] = key;
        events[hit.on].bytes[2] = drumVelocity(hit.measure);
        events[off].bytes[1] = key;
        events[off].bytes[2] = events[hit.on].bytes[2];
    }
}

std::vector<std::uint8_t> Recorder::fileBytes(std::vector<MidiEvent>& events, TickConverter& ticks, int steps,
                                              Song song) {
    settleDrums(events);
    // The song only views this vector and the events, so both must live until the file bytes are
    // made.
    std::vector<std::uint64_t> at = smf::absoluteTicks(events, ticks);
    if (steps > 0) quantizeNotes(events, notes_, at, ticks.ppq(), steps);
    song.events = events;
    song.ticks = at;
    song.endTick = 0;
    // Snapped ticks may be out of order, so the last entry need not be the largest.
    for (const std::uint64_t tick : at) song.endTick = std::max(song.endTick, tick);
    song.endsFirst = steps > 0;
    song.profiles = &profiles_;
    return gm::fileBytes(song);
}

}  // namespace gm

}  // namespace resonote
