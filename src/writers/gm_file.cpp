// The General MIDI file: see the header.
#include "writers/gm_file.h"

#include <algorithm>

#include "writers/smf_file.h"

namespace resonote {

namespace gm {

namespace {

constexpr int kChannels = 16;
constexpr std::uint8_t kMetaSequenceName = smf::kMetaTrackName;  // in the first track of format 1

// Registered parameter 0 (pitch-bend range): MSB 101, LSB 100, data entry 6
// (semitones) and 38 (cents); 127/127 deselects it again.
constexpr std::uint8_t kRpnMsb = 101;
constexpr std::uint8_t kRpnLsb = 100;
constexpr std::uint8_t kDataEntryMsb = 6;
constexpr std::uint8_t kDataEntryLsb = 38;
constexpr std::uint8_t kNullParameter = 127;

// The leading zero is the delta time, so the message falls on the same tick as the one before it.
// That suits the setup messages at the head of a track, which must take effect before the first
// note.
void appendMessage(std::vector<std::uint8_t>& out, const MidiEvent& event) {
    out.push_back(0);
    const auto message = event.message();
    out.insert(out.end(), message.begin(), message.end());
}

// `delta` counts from the track's last event, not from the start of the song.
void appendEndOfTrack(std::vector<std::uint8_t>& out, std::uint64_t delta) {
    smf::appendDelta(out, delta);
    out.insert(out.end(), {MidiEvent::kMeta, MidiEvent::kEndOfTrack, 0x00});
}

// A note-on with velocity 0 also ends a note, so 0x90 with a third byte of 0 counts here just like
// 0x80.
bool isNoteOff(const MidiEvent& e) {
    const int kind = e.status() & 0xF0;
    return kind == MidiEvent::kNoteOff || (kind == MidiEvent::kNoteOn && e.bytes[2] == 0);
}

std::vector<std::uint8_t> conductorTrack(const Song& song) {
    std::vector<std::uint8_t> track;
    smf::appendTextEvent(track, kMetaSequenceName, song.title);
    if (!song.author.empty()) smf::appendTextEvent(track, smf::kMetaText, song.author);
    if (!song.copyright.empty()) smf::appendTextEvent(track, smf::kMetaCopyright, song.copyright);
    smf::appendTextEvent(track, smf::kMetaText, smf::kNotice);
    smf::appendTempoAndTimeSignature(track, song.tempoValue);
    // The delta is the whole song length, which relies on everything above standing at tick 0.
    appendEndOfTrack(track, song.endTick);
    return track;
}

// `indexes` must be in ascending tick order, since the deltas are unsigned differences.
// `song.profiles` is dereferenced for the percussion channel too, so it must be set and reach that
// far.
std::vector<std::uint8_t> channelTrack(const Song& song, int channel, std::span<const std::size_t> indexes,
                                       ProgramChooser& programs) {
    std::vector<std::uint8_t> track;
    const ChannelProfile& profile = (*song.profiles)[static_cast<std::size_t>(channel)];
    if (channel == kPercussionChannel) {
        smf::appendTextEvent(track, smf::kMetaTrackName, "Drums");
    } else {
        smf::appendTextEvent(track, smf::kMetaTrackName, profile.trackName());
        appendMessage(track, MidiEvent::programChange(0, channel, programs.choose(profile)));
        const auto range = static_cast<std::uint8_t>(std::clamp(song.bendRange, 0, 127));
        // The order matters: the parameter is selected first, then its value set, then deselected
        // with 127/127 so that a later data entry cannot change the bend range.
        for (const auto& [number, value] : {std::pair{kRpnMsb, std::uint8_t{0}}, std::pair{kRpnLsb, std::uint8_t{0}},
                                            std::pair{kDataEntryMsb, range}, std::pair{kDataEntryLsb, std::uint8_t{0}},
                                            std::pair{kRpnMsb, kNullParameter}, std::pair{kRpnLsb, kNullParameter}})
            appendMessage(track, MidiEvent::controller(0, channel, number, value));
    }
    std::uint64_t at = 0;
    for (const std::size_t i : indexes) {
        const std::uint64_t tick = song.ticks[i];
        // Ticks 0, 96, 96 give deltas 0, 96, 0.
        smf::appendDelta(track, tick - at);
        at = tick;
        const auto message = song.events[i].message();
        track.insert(track.end(), message.begin(), message.end());
    }
    // An end tick before the last event gives 0 instead of wrapping to a huge delta.
    appendEndOfTrack(track, song.endTick > at ? song.endTick - at : 0);
    return track;
}

}  // namespace

std::vector<std::uint8_t> fileBytes(const Song& song) {
    // Each channel's events in tick order.
    std::array<std::vector<std::size_t>, kChannels> byChannel;
    for (std::size_t i = 0; i < song.events.size(); ++i) {
        const MidiEvent& e = song.events[i];
        // Only statuses 0x80 to 0xEF carry a channel; system and meta events belong to no channel
        // track.
        if (e.length == 0 || e.status() < 0x80 || e.status() >= 0xF0) continue;
        byChannel[static_cast<std::size_t>(e.channel())].push_back(i);
    }
    // With `endsFirst`, note-offs precede other events of the same tick, so a repeated pitch is
    // released before it is struck again. Otherwise all ranks are equal and the stable sort keeps
    // the recorded order.
    const auto rank = [&](std::size_t i) { return song.endsFirst && isNoteOff(song.events[i]) ? 0 : 1; };
    for (auto& indexes : byChannel)
        std::stable_sort(indexes.begin(), indexes.end(), [&](std::size_t a, std::size_t b) {
            if (song.ticks[a] != song.ticks[b]) return song.ticks[a] < song.ticks[b];
            return rank(a) < rank(b);
        });

    std::vector<std::vector<std::uint8_t>> tracks;
    tracks.push_back(conductorTrack(song));
    ProgramChooser programs;
    for (int c = 0; c < kChannels; ++c) {
        const auto& indexes = byChannel[static_cast<std::size_t>(c)];
        if (!indexes.empty()) tracks.push_back(channelTrack(song, c, indexes, programs));
    }

    std::vector<std::uint8_t> out;
    // Counted only now because silent channels get no track: events on channels 0 and 9 alone make
    // 3 with the conductor.
    smf::appendHeader(out, 1, static_cast<std::uint16_t>(tracks.size()), song.ppq);
    for (const auto& track : tracks) smf::appendTrack(out, track);
    return out;
}

}  // namespace gm

}  // namespace resonote
