// MidiWriter: see the header.
#include "writers/midi_writer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "writers/smf_file.h"

namespace resonote {

namespace {

// MIDI data bytes have seven bits; controller 6 carries the pitch-bend
// range, which the options allow from 0 to 127 semitones.
std::uint8_t dataByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 127)); }

constexpr std::uint8_t kRegisteredParameterMsb = 101;
constexpr std::uint8_t kRegisteredParameterLsb = 100;
constexpr std::uint8_t kDataEntry = 6;
constexpr std::uint8_t kAnyWaveform = 0xF0;

// General MIDI synths cap the bend range (GS and XG at 24, many at 12).
WriterOptions withGeneralMidiRange(WriterOptions settings) {
    if (settings.generalMidi)
        settings.pitchBendSensitivity = std::min(settings.pitchBendSensitivity, MidiWriter::kGeneralMidiBendRange);
    return settings;
}

}  // namespace

MidiWriter::MidiWriter(const WriterOptions& settings, const ChannelTable& channels, const ConversionClock& clock)
    : OutputWriter(clock),
      settings_(withGeneralMidiRange(settings)),
      channelTable_(channels),
      ticks_(settings_, clock_) {
    // A 180-second tune at 50 Hz makes a few tens of thousands of events.
    events_.reserve(32768);
    // The mute options name the first SID's voices only.
    std::copy(settings_.muteVoice.begin(), settings_.muteVoice.end(), muted_.begin());
}

bool MidiWriter::openFile(const std::string& path, const std::string& title) {
    if (!openStream(path)) return false;
    // The General MIDI file is laid out whole at the end.
    title_ = title;
    if (settings_.generalMidi) return true;
    // Kept until finish(): the whole file is written there in one piece.
    file_ = smf::headerChunk(static_cast<std::uint16_t>(ticks_.ppq()));
    smf::appendTextEvent(file_, smf::kMetaTrackName, title);
    smf::appendTextEvent(file_, smf::kMetaCopyright, smf::kNotice);
    return true;
}

bool MidiWriter::finish() {
    if (!hasOutput()) return true;
    finalNoteOffs();
    if (settings_.detectTempo) {
        const float bpm = tempoDetector_.detect(events_, static_cast<float>(ticks_.tempoValue()));
        if (std::fabs(bpm - TempoDetector::kDefaultBpm) >= 0.01f) ticks_.setBPM(bpm);
    }
    if (settings_.generalMidi) return finishGeneralMidi();
    smf::appendTempoAndTimeSignature(file_, ticks_.tempoValue());
    add(MidiEvent::endOfTrack(ticks_.now()));
    smf::appendEvents(file_, events_, ticks_);
    smf::finishTrack(file_);
    output().write(reinterpret_cast<const char*>(file_.data()), static_cast<std::streamsize>(file_.size()));
    file_ = {};
    return closeStream();
}

bool MidiWriter::finishGeneralMidi() {
    add(MidiEvent::endOfTrack(ticks_.now()));
    gm::Song song;
    song.title = title_;
    song.author = author_;
    song.copyright = copyright_;
    song.ppq = static_cast<std::uint16_t>(ticks_.ppq());
    song.tempoValue = ticks_.tempoValue();
    song.bendRange = settings_.pitchBendSensitivity;
    const std::vector<std::uint8_t> file = gm_.fileBytes(events_, ticks_, settings_.quantize, song);
    output().write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return closeStream();
}

void MidiWriter::noteLeftAsNoise(int keepingMode) {
    if (keepingMode > settings_.noiseMode) noiseModeKeepingNotes_ = std::max(noiseModeKeepingNotes_, keepingMode);
}

std::string MidiWriter::warningText() const {
    if (noteOnCount_ > 0) return {};
    std::string text = "no notes";
    if (noiseModeKeepingNotes_ > 0)
        text += "; its notes are noise sounds, which Noise_Mode=" + std::to_string(noiseModeKeepingNotes_) + " keeps";
    return text;
}

std::string MidiWriter::reportText() const {
    std::string text = "Warnings:\nPitch exceeded range  : " + std::to_string(pitchExceededCount_) + " times.\n";
    if (settings_.generalMidi)
        text += "Re-struck beyond bend: " + std::to_string(restrikeCount_) + " times (range " +
                std::to_string(settings_.pitchBendSensitivity) + " semitones).\n";
    return text;
}

void MidiWriter::setTuneCredits(const std::string& author, const std::string& copyright) {
    author_ = author;
    copyright_ = copyright;
}

void MidiWriter::expectFrames(std::size_t frames) {
    // Tunes make one or two events a play call per SID; room for three keeps
    // the list of a long conversion from growing, and each growth copied it
    // into fresh memory, every page of it a page fault. Pages never written
    // cost nothing; room that cannot be had leaves the list to grow.
    const std::size_t perFrame = 3 * static_cast<std::size_t>(std::max(settings_.sidCount, 1));
    if (frames > events_.max_size() / perFrame) return;
    try {
        events_.reserve(frames * perFrame);
    } catch (const std::bad_alloc&) {}
}

void MidiWriter::setSound(int voice, int soundIndex, const SoundRecord& sound, bool noiseNote) {
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    v.soundIndex = soundIndex;
    v.sound = sound;
    v.noiseNote = noiseNote;
}

int MidiWriter::wheelValue(std::uint32_t current, std::uint32_t reference) {
    WheelMemo& memo = wheelMemo_[(current * 31u + reference) % kWheelMemoSize];
    if (memo.current != current || memo.reference != reference) {
        memo.current = current;
        memo.reference = reference;
        memo.value = noteTable_.wheelValue(static_cast<float>(current), static_cast<float>(reference),
                                           settings_.pitchBendSensitivity);
    }
    return memo.value;
}

// Program, and the pitch-bend range through registered parameter 0, on every
// melodic channel. The percussion channel 9 has no pitch.
void MidiWriter::initialiseChannels() {
    const std::uint64_t now = ticks_.now();
    for (int c = 0; c < kChannelCount; ++c) {
        if (c == kPercussionChannel) continue;
        add(MidiEvent::programChange(now, c, kProgram));
        add(MidiEvent::controller(now, c, kRegisteredParameterMsb, 0));
        add(MidiEvent::controller(now, c, kRegisteredParameterLsb, 0));
        add(MidiEvent::controller(now, c, kDataEntry, dataByte(settings_.pitchBendSensitivity)));
    }
}

void MidiWriter::gateOn(const VoiceValues& state, int voice) {
    if (muted(voice)) return;
    noteBudget_ = settings_.pitchToNote;
    wheelBudget_ = settings_.pitchToWheel;
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    if (v.channel >= 0) noteOff(v.channel, nullptr, voice);
    if (v.soundIndex < 0) return;
    if (settings_.generalMidi && gm::isDrum(v.sound, v.noiseNote)) {
        startDrum(state, voice);
        return;
    }
    const SoundRecord& s = v.sound;
    const int c = channelTable_.channel(voice, v.soundIndex);
    if (!validChannel(c)) {
        // Below noise mode 3 a sound of pure noise has no channel, below 1 no
        // sound with noise has one.
        if (s.hasNoise) noteLeftAsNoise(s.pureNoise() ? 3 : v.noiseNote ? 2 : 1);
        return;
    }

    // Below noise mode 2 a note that opens mostly with noise (a drum hit)
    // gets no MIDI note, and a tonal note whose sound starts with noise (a
    // snare into a bass note) gets its note only when the tone comes in.
    if (settings_.noiseMode < 2) {
        if (v.noiseNote) {
            noteLeftAsNoise(2);
            return;
        }
        if ((state.control & VoiceControl::kNoise) && s.hasNoise && s.length > 1) {
            v.pendingStart = true;
            return;
        }
    }
    if (state.frequency == 0 || (state.control & kAnyWaveform) == 0) {
        v.pendingStart = true;
        return;
    }
    v.pendingStart = false;
    const auto match = noteTable_.nearestNote(state.frequency);
    if (!match) return;
    v.channel = c;
    beginMusic();

    int wheel = wheelValue(state.frequency, match->entry);
    if (wheel == -1) {
        ++pitchExceededCount_;
        wheel = 8192;
    } else if (settings_.pitchToWheel >= 0 && spend(wheelBudget_)) {
        ++pitchExceededCount_;
        wheel = 8192;
    }
    sendPitchWheel(c, wheel);
    noteOn(c, match->note, 127, voice, match->entry);
}

void MidiWriter::beginMusic() {
    if (!firstNote_) return;
    // The music begins at tick 0: silence before the first note is not part
    // of the file.
    ticks_.markStart();
    firstNote_ = false;
    // The General MIDI file sets each channel up at the start of its track.
    if (!settings_.generalMidi) initialiseChannels();
}

// A drum hit on the percussion channel, whatever the noise mode: its key and
// velocity are settled when the file is written.
void MidiWriter::startDrum(const VoiceValues& state, int voice) {
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    v.pendingStart = false;
    v.channel = kPercussionChannel;
    beginMusic();
    gm_.drumStarted(events_.size(), state, voice);
    noteOn(kPercussionChannel, gm::Recorder::kProvisionalDrumKey - kKeyOffset, 127, voice, state.frequency);
}

void MidiWriter::gateHeld(const VoiceValues& state, int voice) {
    Voice& v = voices_[static_cast<std::size_t>(voice)];
    if (v.pendingStart) {
        v.pendingStart = false;
        gateOn(state, voice);
        return;
    }
    if (muted(voice) || v.soundIndex < 0 || v.channel < 0) return;
    const int c = v.channel;
    Channel& channel = channels_[static_cast<std::size_t>(c)];
    if (settings_.generalMidi && currentNoteOn_[static_cast<std::size_t>(voice)] != kNoEvent)
        gm_.frameHeld(c, voice, state);
    if (settings_.extraEvents > 0) sendPulseWidth(c, state.pulseWidth);

    // A synchronised or ring-modulated voice sounds through its source even
    // at frequency 0, so only a plain voice ends here.
    if (state.frequency == 0 || state.envelopeLevel < 5) {
        if ((state.control & (VoiceControl::kSync | VoiceControl::kRingModulation)) == 0) noteOff(c, nullptr, voice);
        return;
    }
    // A General MIDI drum has no pitch to follow.
    if (settings_.generalMidi && c == kPercussionChannel) return;
    // Neither has a frame of plain noise inside a tonal note (a click, a
    // hiss every few frames): its frequency register sets the colour of the
    // noise, and the note keeps its pitch. Below noise mode 2, where tonal
    // notes are told from drum hits.
    if (settings_.noiseMode < 2 && (state.control & waveform::kMask) == waveform::kNoise) return;

    const bool heldPitch = settings_.pitchToNoteHold > 0;
    if (settings_.pitchToNote != 0 || heldPitch) {
        const auto match = noteTable_.nearestNote(state.frequency);
        if (!match) return;
        if (std::abs(match->note - channel.lastNote) >= settings_.pitchToNoteThreshold) {
            // Held pitch: a tie or legato note keeps its new pitch; vibrato,
            // slides and arpeggios pass through it and stay on the wheel.
            if (!heldPitch || state.steadyFrames >= settings_.pitchToNoteHold) {
                if (settings_.pitchToNote > 0 && spend(noteBudget_)) return;
                retrigger(state, voice);
                return;
            }
        }
        if (state.frequency == channel.referenceFrequency || channel.referenceFrequency == 0) return;
        const int wheel = wheelValue(state.frequency, channel.referenceFrequency);
        if (wheel == -1) {
            ++pitchExceededCount_;
            return;
        }
        if (settings_.pitchToWheel >= 0 && spend(wheelBudget_)) {
            ++pitchExceededCount_;
            return;
        }
        sendPitchWheel(c, wheel);
        return;
    }

    if (settings_.pitchToWheel >= 0 && spend(wheelBudget_)) return;
    if (channel.referenceFrequency == 0) return;
    const int wheel = wheelValue(state.frequency, channel.referenceFrequency);
    if (wheel != -1) {
        sendPitchWheel(c, wheel);
        return;
    }
    // Beyond the wheel's reach: a new note, if the pitch is near one.
    ++pitchExceededCount_;
    const auto match = noteTable_.nearestNote(state.frequency);
    if (!match || match->note == channel.lastNote) return;
    if (wheelValue(state.frequency, match->entry) == -1) return;
    ++restrikeCount_;
    retrigger(state, voice);
}

void MidiWriter::retrigger(const VoiceValues& state, int voice) {
    const int noteBudget = noteBudget_;
    const int wheelBudget = wheelBudget_;
    gateOn(state, voice);
    noteBudget_ = noteBudget;
    wheelBudget_ = wheelBudget;
}

void MidiWriter::envelopeUpdate(const VoiceValues& state, int voice) {
    const Voice& v = voices_[static_cast<std::size_t>(voice)];
    if (muted(voice) || v.soundIndex < 0 || v.channel < 0) return;
    const int c = v.channel;
    if (state.frequency == 0) {
        if ((state.control & (VoiceControl::kSync | VoiceControl::kRingModulation)) == 0) noteOff(c, nullptr, voice);
        return;
    }
    if (settings_.extraEvents > 0) envelopeLevel(c, state.envelopeLevel);
    if (state.envelopeLevel > 5) return;
    // Quiet enough to be over, unless the envelope is still attacking
    // towards its peak with the gate set.
    const std::uint8_t s = state.envelopeState;
    if ((state.control & VoiceControl::kGate) == 0 || s == EnvelopeState::kDecay || s == EnvelopeState::kSustain ||
        s == EnvelopeState::kRelease)
        noteOff(c, nullptr, voice);
}

void MidiWriter::noteOn(int channel, int note, int velocity, int voice, std::uint32_t frequency) {
    if (!validChannel(channel)) return;
    Channel& ch = channels_[static_cast<std::size_t>(channel)];
    const std::size_t index = events_.size();
    ++noteOnCount_;
    add(MidiEvent::noteOn(ticks_.now(), channel, static_cast<std::uint8_t>(note + kKeyOffset),
                          static_cast<std::uint8_t>(velocity)));
    ch.sounding.push_back(index);
    currentNoteOn_[static_cast<std::size_t>(voice)] = index;
    if (settings_.generalMidi)
        gm_.noteStarted(channel, voice, note,
                        voice < kMaxVoiceCount ? voices_[static_cast<std::size_t>(voice)].soundIndex : -1);
    ch.lastNote = note;
    ch.referenceFrequency = frequency;
}

void MidiWriter::endSoundingNote(int channel, int voice) {
    std::size_t& current = currentNoteOn_[static_cast<std::size_t>(voice)];
    Channel& ch = channels_[static_cast<std::size_t>(channel)];
    const auto found = std::find(ch.sounding.begin(), ch.sounding.end(), current);
    if (found == ch.sounding.end()) return;
    const MidiEvent on = events_[current];
    if (settings_.generalMidi) gm_.noteEnded(current, events_.size());
    add(MidiEvent::noteOff(ticks_.now(), channel, on.bytes[1], on.bytes[2]));
    ch.sounding.erase(found);
    current = kNoEvent;
    ch.lastNote = 0;
    ch.referenceFrequency = 0;
}

void MidiWriter::envelopeLevel(int channel, int level) {
    if (!validChannel(channel)) return;
    Channel& ch = channels_[static_cast<std::size_t>(channel)];
    if (level == ch.lastEnvelope) return;
    add(MidiEvent::controller(ticks_.now(), channel, kEnvelopeController, dataByte(level / 2)));
    ch.lastEnvelope = level;
}

void MidiWriter::sendPulseWidth(int channel, int width) {
    Channel& ch = channels_[static_cast<std::size_t>(channel)];
    if (width == ch.lastPulseWidth) return;
    ch.lastPulseWidth = width;
    add(MidiEvent::controller(ticks_.now(), channel, kPulseWidthController, dataByte(width / 32)));
}

void MidiWriter::sendPitchWheel(int channel, int value) {
    Channel& ch = channels_[static_cast<std::size_t>(channel)];
    if (value == ch.lastWheel) return;
    add(MidiEvent::pitchWheel(ticks_.now(), channel, value));
    ch.lastWheel = value;
}

void MidiWriter::finalNoteOffs() {
    const std::uint64_t now = ticks_.now();
    for (int c = 0; c < kChannelCount; ++c) {
        Channel& ch = channels_[static_cast<std::size_t>(c)];
        for (const std::size_t index : ch.sounding) {
            const MidiEvent on = events_[index];  // a copy: add() may move the events
            if (settings_.generalMidi) gm_.noteEnded(index, events_.size());
            add(MidiEvent::noteOff(now, c, on.bytes[1], on.bytes[2]));
        }
        ch.sounding.clear();
    }
}

}  // namespace resonote
