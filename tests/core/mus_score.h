// MusScore: the notes of a Sidplayer music file, read straight from its
// voice programs, for holding the player routine's output against.
//
// It follows the timing rules of the format, not the player's code: every
// jiffy each voice counts down its note and, when the note is over, reads
// pairs up to the next note (commands and absolute-pitch pairs take no time,
// at most 32 pairs a jiffy). Tempo and the utility duration of UTL are
// shared by the voices, phrases (DEF/CAL/END) too, so the three voices are
// read side by side, jiffy by jiffy. The first jiffy that reads pairs is
// frame 1 of the capture (frame 0 is the player's start-up jiffy).
//
// Besides timing it keeps the pitch the note should sound (transpose and
// detune included) and what blurs it at the note's start: vibrato depth and
// whether a glide runs.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

struct MusNote {
    int voice = 0;
    long start = 0;        // frame of the capture in which the note starts
    int length = 0;        // jiffies
    int semitone = -1;     // 0 = C-0 ... 95 = B-7; -1 for a rest
    bool tiedIn = false;   // the previous note was tied to this one
    bool tiedOut = false;  // this note is tied to the next one
    bool glide = false;    // portamento is on: the pitch is reached later
    int vibratoSpan = 0;   // bound of the vibrato offset, frequency units
    int frequency = 0;     // nominal frequency register value with detune
    int releasePoint = 4;  // jiffies of the note with the gate off
};

class MusScore {
public:
    // `data` is the C64 data as placed at $0900 (the file from offset 2 on).
    MusScore(std::span<const std::uint8_t> data, long frames) : data_(data) { read(frames); }

    const std::vector<MusNote>& notes() const { return notes_; }
    std::vector<MusNote> voiceNotes(int voice) const {
        std::vector<MusNote> result;
        for (const MusNote& note : notes_) {
            if (note.voice == voice) {
                result.push_back(note);
            }
        }
        return result;
    }
    // Frame in which each voice halted, or -1.
    const std::array<long, 3>& haltFrames() const { return haltFrame_; }

    // The Sidplayer's note table, tuned to the NTSC clock; our routine uses
    // the same formula with the PAL clock on PAL machines.
    static constexpr double kNtscClock = 1022727.0;
    static constexpr double kPalClock = 985248.0;
    static int noteFrequency(int semitone, double clock = kNtscClock) {
        const double hz = 440.0 * std::pow(2.0, (semitone - 57) / 12.0);
        return std::min(0xFFFF, static_cast<int>(std::floor(hz * 16777216.0 / clock)));
    }

private:
    struct Voice {
        std::size_t position = 0;  // offset in data_
        long remaining = 0;
        bool halted = false;
        bool tie = false;
        int transpose = 0;
        int detune = 0;
        int portamento = 0;
        int depth = 0;
        int rate = 0;
        int deepest = 0;  // a new depth takes over only at the centre,
        int widest = 0;   // so the offset is bounded by the largest ones
        int utility = 0;
        int releasePoint = 4;
        struct Call {
            std::size_t back;  // where the phrase returns to
            int nestedDefs;    // DEFs met inside it: their ENDs close them
        };
        std::vector<Call> calls;
        struct Repeat {
            std::size_t position;
            int count;
        };
        std::vector<Repeat> repeats;
    };

    int byte(std::size_t at) const { return at < data_.size() ? data_[at] : 0; }

    void read(long frames) {
        if (data_.size() < 6) {
            return;
        }
        const auto word = [this](std::size_t at) { return static_cast<std::size_t>(byte(at) | byte(at + 1) << 8); };
        const std::size_t l1 = word(0), l2 = word(2), l3 = word(4);
        voices_[0].position = 6;
        voices_[1].position = 6 + l1;
        voices_[2].position = 6 + l1 + l2;
        end_ = std::min<std::size_t>(6 + l1 + l2 + l3, data_.size());
        for (long frame = 1; frame < frames; ++frame) {
            for (int v = 0; v < 3; ++v) {
                tick(v, frame);
            }
        }
    }

    void tick(int v, long frame) {
        Voice& voice = voices_[static_cast<std::size_t>(v)];
        if (voice.halted) {
            return;
        }
        if (voice.remaining > 0 && --voice.remaining > 0) {
            return;
        }
        for (int budget = 32; budget > 0; --budget) {
            if (voice.position >= end_) {
                halt(v, frame);
                return;
            }
            const int b1 = byte(voice.position), b2 = byte(voice.position + 1);
            voice.position += 2;
            if ((b1 & 3) == 0) {
                if ((b1 & 0x3C) == 0) {
                    // Absolute pitch: it sounds at once, from the attack, and
                    // takes no time; a tie into it ends there.
                    if ((b2 & 7) != 0) {
                        voice.tie = false;
                    }
                    continue;
                }
                startNote(v, frame, b1, b2);
                return;
            }
            command(v, frame, b1, b2);
            if (voice.halted) {
                return;
            }
        }
    }

    static int semitoneOf(int b2, int transpose) {
        static constexpr int letters[8] = {0, 0, 2, 4, 5, 7, 9, 11};
        static constexpr int accidentals[4] = {0, 1, 0, -1};
        const int octave = 7 - ((b2 >> 3) & 7);
        int s = octave * 12 + letters[b2 & 7] + accidentals[(b2 >> 6) & 3] + transpose;
        return std::clamp(s, 0, 95);
    }

    long noteLength(const Voice& voice, int b1) const {
        const int code = (b1 >> 2) & 7;
        const long whole = tempo_ == 0 ? 256 : tempo_;
        long length = 0;
        if (code == 1) {
            length = voice.utility == 0 ? 256 : voice.utility;
        } else if (code == 0) {
            return std::max(1L, whole / 64);
        } else {
            length = whole >> (code - 2);
        }
        switch (b1 & 0xA0) {
        case 0x20: length += length / 2; break;
        case 0x80: length = length * 2 / 3; break;
        case 0xA0: length += length / 2 + length / 4; break;
        default: break;
        }
        return std::max(1L, length);
    }

    void startNote(int v, long frame, int b1, int b2) {
        Voice& voice = voices_[static_cast<std::size_t>(v)];
        MusNote note;
        note.voice = v;
        note.start = frame;
        note.length = static_cast<int>(noteLength(voice, b1));
        note.releasePoint = voice.releasePoint;
        if ((b2 & 7) != 0) {
            note.semitone = semitoneOf(b2, voice.transpose);
            note.tiedIn = voice.tie;
            note.glide = voice.portamento != 0;
            note.tiedOut = (b1 & 0x40) != 0;
            note.vibratoSpan = voice.depth == 0 || voice.rate == 0 ? 0 : voice.deepest * voice.widest;
            note.frequency = (noteFrequency(note.semitone) + voice.detune) & 0xFFFF;
            voice.tie = (b1 & 0x40) != 0;
        } else {
            voice.tie = false;
        }
        voice.remaining = note.length;
        notes_.push_back(note);
    }

    void halt(int v, long frame) {
        voices_[static_cast<std::size_t>(v)].halted = true;
        haltFrame_[static_cast<std::size_t>(v)] = frame;
    }

    void command(int v, long frame, int b1, int b2) {
        Voice& voice = voices_[static_cast<std::size_t>(v)];
        if ((b1 & 3) == 3) {
            voice.portamento = (b1 >> 2) << 8 | b2;
            return;
        }
        if ((b1 & 3) == 1) {
            if (b1 != 1) {
                return;
            }
            switch (b2 & 0x0F) {
            case 0x2: call(voice, b2 >> 4); return;
            case 0x3:
                if (b2 & 0x80) define(voice, 16 + ((b2 >> 4) & 7));
                return;
            case 0x6: define(voice, b2 >> 4); return;
            case 0xB:
                if (b2 & 0x80) call(voice, 16 + ((b2 >> 4) & 7));
                return;
            case 0xF:
                if (b2 == 0x0F && !voice.repeats.empty()) {
                    auto& top = voice.repeats.back();
                    if (top.count == 0 || --top.count > 0) {
                        voice.position = top.position;
                    } else {
                        voice.repeats.pop_back();
                    }
                } else if (b2 == 0x2F && !voice.calls.empty()) {
                    if (voice.calls.back().nestedDefs > 0) {
                        --voice.calls.back().nestedDefs;
                    } else {
                        voice.position = voice.calls.back().back;
                        voice.calls.pop_back();
                    }
                } else if (b2 == 0x4F) {
                    halt(v, frame);
                }
                return;
            default: return;
            }
        }
        switch (b1 & 0x0F) {
        case 0x2: return;  // pulse width
        case 0xA: {
            int value = (b1 >> 4) << 8 | b2;
            voice.detune = value >= 0x800 ? value - 0x1000 : value;
            return;
        }
        case 0x6: break;
        default: return;  // F-C, MS#, JIF and the rest of the xxxx1110 group
        }
        switch (b1 >> 4) {
        case 0x0: tempo_ = b2; return;
        case 0x1:
            for (Voice& each : voices_) each.utility = b2;
            return;
        case 0x2: voice.releasePoint = b2; return;
        case 0x3:
            if (voice.repeats.size() == 8) {
                voice.repeats.pop_back();
            }
            voice.repeats.push_back({voice.position, b2});
            return;
        case 0x7:
            voice.depth = b2 & 0x7F;
            voice.deepest = std::max(voice.deepest, voice.depth);
            return;
        case 0x8:
            voice.rate = b2;
            voice.widest = std::max(voice.widest, voice.rate);
            return;
        case 0xA: {
            const int octaves = (b2 >> 1) & 7, steps = b2 >> 4;
            voice.transpose = (b2 & 1) == 0 ? (7 - octaves) * 12 + steps : -(octaves * 12 + 11 - steps);
            return;
        }
        case 0xF: voice.utility = b2; return;
        default: return;
        }
    }

    // A phrase is played up to the END that matches its DEF: definitions
    // nested inside it have ENDs of their own.
    void define(Voice& voice, int phrase) {
        phrases_[static_cast<std::size_t>(phrase)] = voice.position;
        if (!voice.calls.empty() && voice.calls.back().nestedDefs < 255) {
            ++voice.calls.back().nestedDefs;
        }
    }

    void call(Voice& voice, int phrase) {
        if (phrases_[static_cast<std::size_t>(phrase)] == 0 || voice.calls.size() == 8) {
            return;
        }
        voice.calls.push_back({voice.position, 0});
        voice.position = phrases_[static_cast<std::size_t>(phrase)];
    }

    std::span<const std::uint8_t> data_;
    std::size_t end_ = 0;
    int tempo_ = 144;
    std::array<Voice, 3> voices_{};
    std::array<std::size_t, 24> phrases_{};
    std::array<long, 3> haltFrame_{-1, -1, -1};
    std::vector<MusNote> notes_;
};
