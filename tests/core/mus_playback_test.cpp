// The Sidplayer routine at work: notes read from the music data by the
// test's own score reader, held against what the routine writes to the SID.
// Fixtures exercise every command; the real .mus files of the shared tunes
// must play their score too.
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "mus_capture.h"
#include "mus_fixture.h"
#include "mus_score.h"
#include "test_files.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

namespace fs = std::filesystem;
using mus::Voice;

struct Played {
    Tune tune;
    SidCapture capture;
    std::vector<std::uint8_t> data;  // as placed at $0900
};

void play(Played& played, const fs::path& path, long frames) {
    ASSERT_TRUE(played.tune.open(path.string())) << path << ": " << played.tune.statusText();
    const auto bytes = fixtures::readFile(path);
    played.data.assign(bytes.begin() + 2, bytes.end());
    played.capture = captureSid(played.tune, frames);
    ASSERT_TRUE(played.capture.started);
}

void playBytes(Played& played, const mus::Bytes& file, long frames) {
    const fs::path path = testFolder() / "fixture.mus";
    mus::writeBytes(path, file);
    play(played, path, frames);
}

// Differences between the score and the capture, one text per fault.
std::vector<std::string> scoreFaults(const SidCapture& capture, const MusScore& score, long frames) {
    std::vector<std::string> faults;
    auto fault = [&faults](int voice, long frame, const std::string& what) {
        std::ostringstream text;
        text << "voice " << voice + 1 << " frame " << frame << ": " << what;
        faults.push_back(text.str());
    };
    for (int v = 0; v < 3; ++v) {
        const std::vector<MusNote> notes = score.voiceNotes(v);
        std::set<long> expected;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const MusNote& note = notes[i];
            if (note.start >= frames) {
                break;
            }
            const SidCaptureFrame& at = capture.frames[static_cast<std::size_t>(note.start)];
            if (note.semitone < 0) {
                if (at.gate(v)) {
                    fault(v, note.start, "gate on at a rest");
                }
                continue;
            }
            if (!note.tiedIn) {
                expected.insert(note.start);
            }
            // Without a glide the note sounds its pitch from its first jiffy,
            // give or take the vibrato (which holds at the note's start).
            if (!note.glide && std::abs(at.frequency(v) - note.frequency) > note.vibratoSpan) {
                fault(v, note.start,
                      "frequency " + std::to_string(at.frequency(v)) + ", score " + std::to_string(note.frequency));
            }
            // The gate is released for the release point's last jiffies.
            const long release = note.start + note.length - note.releasePoint;
            if (!note.tiedOut && note.releasePoint > 0 && release > note.start && release < frames) {
                if (capture.frames[static_cast<std::size_t>(release)].gate(v) ||
                    !capture.frames[static_cast<std::size_t>(release - 1)].gate(v)) {
                    fault(v, release, "gate not released at the release point");
                }
            }
        }
        for (long onset : capture.onsets(v)) {
            if (onset < frames && !expected.erase(onset)) {
                fault(v, onset, "note start the score does not have");
            }
        }
        for (long missing : expected) {
            fault(v, missing, "score note that does not start");
        }
    }
    return faults;
}

std::string firstFaults(const std::vector<std::string>& faults) {
    std::string text;
    for (std::size_t i = 0; i < faults.size() && i < 8; ++i) {
        text += faults[i] + "\n";
    }
    return text;
}

// Every duration, the utility durations, ties, absolute pitches, repeats
// (nested, and one block played once), phrases called from another voice,
// release points and the commands that make no sound.
// clang-format off
mus::Bytes timingFixture() {
    Voice v1, v2, v3;
    v1.tem(96).inaudible()
        .note(mus::kWhole, 'C', 4).note(mus::kHalf, 'D', 4).note(mus::kQuarter | mus::kDot, 'E', 4)
        .note(mus::kQuarter | mus::kTriplet, 'F', 4).note(mus::kQuarter | mus::kDoubleDot, 'G', 4)
        .note(mus::kSixtyFourth, 'C', 5).rest(mus::kEighth).note(mus::kThirtySecond, 'B', 3, -1)
        .utl(10).note(mus::kUtility, 'A', 4).utv(7).note(mus::kUtility | mus::kDot, 'A', 4, 1)
        .note(mus::kQuarter | mus::kTie, 'C', 4).note(mus::kQuarter, 'C', 4)
        .absolute('G', 2).note(mus::kEighth, 'G', 3)
        .hed(3).note(mus::kEighth, 'D', 4).inaudible().note(mus::kEighth, 'E', 4).tal()
        .hed(2).hed(2).note(mus::kSixteenth, 'F', 4).tal().note(mus::kSixteenth, 'G', 4).tal()
        .hed(1).note(mus::kSixteenth, 'A', 4).tal()
        .def(1).note(mus::kEighth, 'A', 4).note(mus::kEighth, 'B', 4).end()
        .def(17).note(mus::kSixteenth, 'C', 6).end()
.cal(17).cal(1)
        // A definition nested in a phrase ends at its own END, not the phrase.
        .def(2).note(mus::kSixteenth, 'C', 4).def(3).note(mus::kSixteenth, 'D', 4).end()
        .note(mus::kSixteenth, 'E', 4).end().cal(2).cal(3)
        .pnt(0).note(mus::kEighth, 'C', 5).note(mus::kEighth, 'C', 5)
        .pnt(2).note(mus::kEighth, 'D', 5).pnt(30).note(mus::kEighth, 'E', 5).note(mus::kEighth, 'F', 5)
        .rest(mus::kWhole);
    // Voice 2 waits, then plays voice 1's phrase and calls an undefined one.
    v2.rest(mus::kWhole).rest(mus::kWhole).rest(mus::kWhole).rest(mus::kWhole).rest(mus::kWhole)
        .cal(9).cal(1).cal(17).note(mus::kQuarter, 'E', 2)
        .tem(48).note(mus::kQuarter, 'F', 2).note(mus::kEighth, 'G', 2);
    v3.note(mus::kHalf, 'C', 3).end().note(mus::kHalf, 'G', 2).rest(mus::kHalf).note(mus::kHalf, 'C', 3);
    return mus::file({v1, v2, v3});
}
// clang-format on

TEST(MusPlayback, FixtureTimingFollowsTheScore) {
    Played played;
    playBytes(played, timingFixture(), 1500);
    const MusScore score(played.data, 1500);
    EXPECT_GT(score.voiceNotes(0).size(), 30u);
    EXPECT_NE(score.haltFrames()[0], -1);
    const auto faults = scoreFaults(played.capture, score, 1500);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << firstFaults(faults);
}

TEST(MusPlayback, ChipFallsSilentWhenEveryVoiceHalted) {
    Played played;
    playBytes(played, timingFixture(), 1500);
    const MusScore score(played.data, 1500);
    const long last = *std::max_element(score.haltFrames().begin(), score.haltFrames().end());
    ASSERT_GT(last, 0);
    ASSERT_LT(last, 1499);
    // As in the original, a voice whose next pair is HLT ends in the last
    // jiffy of its last note; then the chip is silenced and left alone.
    const auto& frames = played.capture.frames;
    for (int v = 0; v < 3; ++v) {
        EXPECT_NE(frames[static_cast<std::size_t>(last - 2)].control(v), 0) << "voice " << v + 1;
        EXPECT_EQ(frames[static_cast<std::size_t>(last - 1)].control(v), 0) << "voice " << v + 1;
        EXPECT_EQ(frames.back().control(v), 0) << "voice " << v + 1;
        EXPECT_FALSE(frames.back().gateClear[static_cast<std::size_t>(v)]) << "voice " << v + 1;
    }
}

TEST(MusPlayback, DurationsInJiffies) {
    // Tempo 96 jiffies per whole note.
    Played played;
    playBytes(played, timingFixture(), 1500);
    const MusScore score(played.data, 1500);
    const std::vector<MusNote> notes = score.voiceNotes(0);
    ASSERT_GE(notes.size(), 12u);
    const int expected[] = {96, 48, 36, 16, 42, 1, 12, 3, 10, 10, 24, 24};
    long start = 1;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(notes[i].length, expected[i]) << "note " << i;
        EXPECT_EQ(notes[i].start, start) << "note " << i;
        start += expected[i];
    }
    // The player's note starts are the score's.
    const std::vector<long> onsets = played.capture.onsets(0);
    ASSERT_GE(onsets.size(), 5u);
    EXPECT_EQ(onsets[0], 1);
    EXPECT_EQ(onsets[1], 97);
    EXPECT_EQ(onsets[4], 1 + 96 + 48 + 36 + 16);
}

// Waveforms, pulse, envelope, vibrato, glide, transpose, detune, sweeps,
// filter, sync and ring, volume and the jiffy clock.
// clang-format off
mus::Bytes soundFixture() {
    Voice v1, v2, v3;
    v1.tem(128).wav(2).atk(3).dcy(9).sus(12).rls(6).pw(0x123).dtn(-20).tps(-13)
        .note(mus::kQuarter, 'A', 4)                     // A4 - 13 = G#3, detuned
        .tps(14).dtn(0).note(mus::kQuarter, 'C', 3).tps(0) // D4
        .por(150).note(mus::kQuarter, 'C', 4).note(mus::kHalf, 'C', 5).por(0)
        .absolute('G', 4).por(400).note(mus::kQuarter, 'C', 5).por(0)
        .pv(true).vdp(9).vrt(2).note(mus::kQuarter, 'D', 4).pv(false).vdp(0).vrt(0)
        .wav(4).ps(20).note(mus::kHalf, 'F', 4).ps(0)
        .vdp(7).vrt(3).note(mus::kHalf, 'E', 4)
        .rest(mus::kWhole);
    v2.tps(12).wav(0).note(mus::kQuarter, 'A', 2).wav(5).snc(true).note(mus::kQuarter, 'B', 2)
        .snc(false).rng(true).note(mus::kQuarter, 'C', 3).rng(false).wav(7).note(mus::kQuarter, 'D', 3)
        .rest(mus::kWhole);
    v3.vol(9).fc(0x40).res(11).fm(5).flt(true).fx(true).voice3Off(true)
        .note(mus::kQuarter, 'C', 3)
        .fs(-7).note(mus::kQuarter, 'D', 3).fs(0)
        .bmp(false).bmp(true).bmp(true).aut(10).note(mus::kQuarter, 'C', 4).aut(0)
        .flt(false).voice3Off(false).jif(-72).note(mus::kQuarter, 'E', 3)
        .vol(15).bmp(false).jif(0).note(mus::kQuarter, 'F', 3);
    return mus::file({v1, v2, v3});
}
// clang-format on

TEST(MusPlayback, FixtureSoundFollowsTheScore) {
    Played played;
    playBytes(played, soundFixture(), 700);
    const MusScore score(played.data, 700);
    const auto faults = scoreFaults(played.capture, score, 700);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << firstFaults(faults);
}

TEST(MusPlayback, FixtureSoundRegisters) {
    Played played;
    playBytes(played, soundFixture(), 700);
    const auto& frames = played.capture.frames;
    const auto reg = [&frames](long frame, int r) {
        return frames[static_cast<std::size_t>(frame)].registers[static_cast<std::size_t>(r)];
    };
    // Voice 1, first note (frame 1, 32 jiffies): sawtooth, envelope, pulse
    // width, G#3 detuned by -20.
    EXPECT_EQ(reg(1, 4), 0x21);
    EXPECT_EQ(reg(1, 5), 0x39);
    EXPECT_EQ(reg(1, 6), 0xC6);
    EXPECT_EQ(reg(1, 2) | reg(1, 3) << 8, 0x123);
    EXPECT_EQ(frames[1].frequency(0), MusScore::noteFrequency(44) - 20);
    EXPECT_EQ(frames[33].frequency(0), MusScore::noteFrequency(50));  // C3 + 14 = D4
    // The glide from D4 to C4 moves 150 a jiffy from the last note's pitch,
    // then on up to C5 and stops there.
    const int c4 = MusScore::noteFrequency(48), d4 = MusScore::noteFrequency(50);
    EXPECT_EQ(frames[65].frequency(0), d4);
    EXPECT_EQ(frames[66].frequency(0), d4 - 150);
    EXPECT_EQ(frames[69].frequency(0), c4);
    EXPECT_EQ(frames[97].frequency(0), c4);
    EXPECT_EQ(frames[125].frequency(0), c4 + 28 * 150);
    EXPECT_EQ(frames[126].frequency(0), MusScore::noteFrequency(60));
    // After the absolute pitch G4 the glide starts from G4.
    const int g4 = MusScore::noteFrequency(55);
    EXPECT_EQ(frames[161].frequency(0), g4);
    EXPECT_EQ(frames[162].frequency(0), g4 + 400);
    // P&V off: no vibrato.
    EXPECT_EQ(frames[200].frequency(0), d4);
    // Pulse sweep: +20 a jiffy from the note's second jiffy.
    EXPECT_EQ(reg(225, 2) | reg(225, 3) << 8, 0x123);
    EXPECT_EQ(reg(228, 2) | reg(228, 3) << 8, 0x123 + 60);
    // Vibrato: a triangle of 3 steps of 7 around E4, up first.
    const int e4 = MusScore::noteFrequency(52);
    std::vector<int> offsets;
    for (long f = 289; f < 289 + 13; ++f) {
        offsets.push_back(frames[static_cast<std::size_t>(f)].frequency(0) - e4);
    }
    EXPECT_EQ(offsets, (std::vector<int>{0, 7, 14, 21, 14, 7, 0, -7, -14, -21, -14, -7, 0}));
    // Voice 2: noise, pulse+triangle with sync, triangle with ring, all three.
    EXPECT_EQ(reg(1, 11), 0x81);
    EXPECT_EQ(reg(33, 11), 0x53);
    EXPECT_EQ(reg(65, 11), 0x55);
    EXPECT_EQ(reg(97, 11), 0x71);
    // Voice 3: filter and volume.
    EXPECT_EQ(reg(1, 0x15), 0);
    EXPECT_EQ(reg(1, 0x16), 0x40);
    EXPECT_EQ(reg(1, 0x17), 0xBC);  // resonance 11, external input, voice 3
    EXPECT_EQ(reg(1, 0x18), 0xD9);  // voice 3 off, high + low pass, volume 9
    // Filter sweep -7 a jiffy in the 11-bit cutoff from the second jiffy.
    EXPECT_EQ(reg(34, 0x16) << 3 | reg(34, 0x15), 0x200 - 7);
    EXPECT_EQ(reg(36, 0x16) << 3 | reg(36, 0x15), 0x200 - 21);
    // Volume 9 +1 -1 -1; auto filter: round(48 * 5 / 3) + 10 = 90.
    EXPECT_EQ(reg(65, 0x18) & 0x0F, 8);
    EXPECT_EQ(reg(65, 0x16), 90);
    // JIF -72: the 60 Hz NTSC timer less 72 * 64 cycles; then back.
    EXPECT_EQ(frames[97].timerA, 0x4295 - 72 * 64);
    EXPECT_EQ(reg(97, 0x17), 0xB8);
    EXPECT_EQ(reg(129, 0x18) & 0x0F, 15);
    EXPECT_EQ(frames[129].timerA, 0x4295);
}

TEST(MusPlayback, TimerAndTuningFollowThePalFlag) {
    Played played;
    ASSERT_NO_FATAL_FAILURE(playBytes(played, soundFixture(), 40));
    EXPECT_EQ(played.capture.frames[0].timerA, 0x4295);
    const SidCapture pal = captureSid(played.tune, 40, 1);
    EXPECT_EQ(pal.frames[0].timerA, 0x4025);
    // The same notes, in tune for each clock.
    EXPECT_EQ(played.capture.frames[1].frequency(0), MusScore::noteFrequency(44) - 20);
    EXPECT_EQ(pal.frames[1].frequency(0), MusScore::noteFrequency(44, MusScore::kPalClock) - 20);
    EXPECT_EQ(pal.frames[33].frequency(0), MusScore::noteFrequency(50, MusScore::kPalClock));
}

TEST(MusPlayback, NoteTableCoversEveryOctave) {
    // C-0, A-4 and B-7 on both clocks; the PAL B-7 is beyond the register.
    Voice v1;
    v1.tem(64).note(mus::kQuarter, 'C', 0).note(mus::kQuarter, 'A', 4).note(mus::kQuarter, 'B', 7).rest(mus::kWhole);
    Played played;
    ASSERT_NO_FATAL_FAILURE(playBytes(played, mus::file({v1, Voice{}, Voice{}}), 60));
    const SidCapture pal = captureSid(played.tune, 60, 1);
    for (const auto& [frame, semitone] : {std::pair<std::size_t, int>{1, 0}, {17, 57}, {33, 95}}) {
        EXPECT_EQ(played.capture.frames[frame].frequency(0), MusScore::noteFrequency(semitone)) << semitone;
        EXPECT_EQ(pal.frames[frame].frequency(0), MusScore::noteFrequency(semitone, MusScore::kPalClock)) << semitone;
    }
    EXPECT_EQ(played.capture.frames[17].frequency(0), 7217);
    EXPECT_EQ(pal.frames[17].frequency(0), 7492);
    EXPECT_EQ(pal.frames[33].frequency(0), 0xFFFF);
}

TEST(MusPlayback, GlideBelowZeroSlidesOnRoundTheRegister) {
    // As the original player does: its glide sum has a third byte, so a
    // downward step that goes below zero never compares below the note.
    Voice v1;
    v1.tem(64)
        .note(mus::kQuarter, 'C', 4)
        .por(5000)
        .note(mus::kQuarter, 'C', 3)
        .por(1000)
        .note(mus::kQuarter, 'C', 2)
        .rest(mus::kWhole);
    Played played;
    ASSERT_NO_FATAL_FAILURE(playBytes(played, mus::file({v1, Voice{}, Voice{}}), 60));
    const auto& frames = played.capture.frames;
    const int c4 = MusScore::noteFrequency(48), c3 = MusScore::noteFrequency(36), c2 = MusScore::noteFrequency(24);
    EXPECT_EQ(frames[17].frequency(0), c4);
    EXPECT_EQ(frames[18].frequency(0), c4 - 5000 + 0x10000);
    EXPECT_EQ(frames[20].frequency(0), c4 - 3 * 5000 + 0x10000);
    // The next glide starts from the note the last one never reached.
    EXPECT_EQ(frames[33].frequency(0), c3);
    EXPECT_EQ(frames[34].frequency(0), c3 - 1000);
    EXPECT_EQ(frames[35].frequency(0), c2);
}

// The real Sidplayer files of the shared collection.
std::vector<fs::path> realMusFiles() {
    std::vector<fs::path> files;
    const fs::path root = RESONOTE_SHARED_TUNES_DIR;
    if (fs::exists(root)) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.path().extension() == ".mus") {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(MusPlayback, RealFilesFollowTheirScore) {
    const auto files = realMusFiles();
    if (files.empty()) {
        GTEST_SKIP() << "shared tunes not found at " << RESONOTE_SHARED_TUNES_DIR;
    }
    constexpr long kFrames = 60 * 180;  // three minutes
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        Played played;
        ASSERT_NO_FATAL_FAILURE(play(played, path, kFrames));
        const MusScore score(played.data, kFrames);
        EXPECT_GT(score.notes().size(), 100u);
        const auto faults = scoreFaults(played.capture, score, kFrames);
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << firstFaults(faults);
    }
}

TEST(MusPlayback, PsidWithSidplayerDataPlaysLikeTheMusFile) {
    const fs::path folder = fs::path(RESONOTE_SHARED_TUNES_DIR) / "vice_testprogs/vsid/sidplayer";
    if (!fs::exists(folder)) {
        GTEST_SKIP() << "shared tunes not found at " << RESONOTE_SHARED_TUNES_DIR;
    }
    Tune psid((folder / "scrollmachine-mus.sid").string());
    ASSERT_TRUE(psid.ok()) << psid.statusText();
    ASSERT_TRUE(psid.info().needsMusPlayer);
    Tune musFile((folder / "Scroll_Machine_tune01.mus").string());
    ASSERT_TRUE(musFile.ok());
    const SidCapture a = captureSid(psid, 3000);
    const SidCapture b = captureSid(musFile, 3000);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (std::size_t f = 0; f < a.frames.size(); ++f) {
        ASSERT_EQ(a.frames[f].registers, b.frames[f].registers) << "frame " << f;
    }
    EXPECT_EQ(a.start.placement.initAddress, 0xCC90);
    EXPECT_EQ(a.start.placement.playAddress, 0);
}

}  // namespace
