// The file layout and the tick converter: header, text events, tempo and
// time signature, delta ticks that absorb their rounding, the deferred
// track length.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/conversion_settings.h"
#include "writers/conversion_clock.h"
#include "writers/midi_file_reader.h"
#include "writers/smf_file.h"
#include "writers/tick_converter.h"
#include "writers/variable_length_quantity.h"

using namespace resonote;

namespace {

using Bytes = std::vector<std::uint8_t>;

ConversionSettings settingsWith(int ppq, float bpm, float speedScale = 1.0f) {
    ConversionSettings s;
    s.detectTempo = false;
    s.timebase = ppq;
    s.tempo = bpm;
    s.speedScale = speedScale;
    return s;
}

TEST(SmfFile, HeaderChunkLeavesRoomForTheTrackHeader) {
    EXPECT_EQ(smf::headerChunk(384), (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0x80,  //
                                            0,   0,   0,   0,   0, 0, 0, 0}));
    EXPECT_EQ(smf::headerChunk(32767)[12], 0x7F);
    EXPECT_EQ(smf::headerChunk(1)[13], 0x01);
}

TEST(SmfFile, TextEventsCarryTheirLengthAsAQuantity) {
    Bytes out;
    smf::appendTextEvent(out, smf::kMetaTrackName, "Ode");
    EXPECT_EQ(out, (Bytes{0x00, 0xFF, 0x03, 0x03, 'O', 'd', 'e'}));

    out.clear();
    smf::appendTextEvent(out, smf::kMetaCopyright, smf::kNotice);
    ASSERT_EQ(out.size(), 4u + 93u);
    EXPECT_EQ(out[3], 93);

    out.clear();
    smf::appendTextEvent(out, smf::kMetaTrackName, std::string(200, 'x'));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0x00, 0xFF, 0x03, 0x81, 0x48}));

    out.clear();
    smf::appendTextEvent(out, smf::kMetaTrackName, "");
    EXPECT_EQ(out, (Bytes{0x00, 0xFF, 0x03, 0x00}));
}

TEST(SmfFile, TempoAndTimeSignature) {
    Bytes out;
    smf::appendTempoAndTimeSignature(out, 600000);
    EXPECT_EQ(out, (Bytes{0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,  //
                          0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}));
}

TEST(TickConverter, TempoValueAndDerivedTimes) {
    const ConversionClock clock;
    struct Case {
        float bpm;
        std::uint32_t tempo;
    };
    for (const Case c : {Case{100.0f, 600000}, Case{125.0f, 480000}, Case{120.0f, 500000}, Case{4.0f, 15000000},
                         Case{999.0f, 60060}, Case{3.0f, 0xFFFFFF}}) {
        TickConverter converter(settingsWith(384, c.bpm), clock);
        EXPECT_EQ(converter.tempoValue(), c.tempo) << c.bpm << " BPM";
    }
    TickConverter converter(settingsWith(384, 125.0f), clock);
    EXPECT_FLOAT_EQ(converter.microsecondsPerTick(), 1250.0f);
    converter.setBPM(100.0f);
    EXPECT_FLOAT_EQ(converter.microsecondsPerTick(), 1562.5f);
    EXPECT_EQ(converter.tempoValue(), 600000u);
}

TEST(TickConverter, DetectTempoStartsAt100Bpm) {
    const ConversionClock clock;
    ConversionSettings s = settingsWith(384, 125.0f);
    s.detectTempo = true;
    EXPECT_FLOAT_EQ(TickConverter(s, clock).bpm(), 100.0f);
}

TEST(TickConverter, SpeedScaleWithinAThousandthIsIgnored) {
    ConversionClock clock;
    clock.setTime(3, 250000);
    struct Case {
        float scale;
        bool scaling;
        std::uint64_t now;
    };
    for (const Case c : {Case{1.0f, false, 3250000}, Case{1.0009f, false, 3250000}, Case{0.9991f, false, 3250000},
                         Case{1.002f, true, 3256500}, Case{2.0f, true, 6500000}, Case{0.01f, true, 32500},
                         Case{100.0f, true, 325000000}}) {
        TickConverter converter(settingsWith(384, 125.0f, c.scale), clock);
        EXPECT_EQ(converter.scaling(), c.scaling) << c.scale;
        EXPECT_NEAR(static_cast<double>(converter.now()), static_cast<double>(c.now), 1.0) << c.scale;
    }
}

TEST(TickConverter, TimesBeyond32BitsKeepGrowing) {
    // The clock's own total wraps after 71 min 35 s (2^32 us); the events of
    // a longer conversion must not collapse onto one time.
    ConversionClock clock;
    clock.setTime(4400, 250000);
    TickConverter plain(settingsWith(384, 125.0f), clock);
    EXPECT_EQ(plain.now(), 4400250000ull);

    // 180 s at speed scale 100 is 1.8e10 us; single precision keeps it to
    // within a few milliseconds of scaled time (tens of real microseconds).
    clock.setTime(180, 0);
    TickConverter scaled(settingsWith(384, 125.0f, 100.0f), clock);
    EXPECT_NEAR(static_cast<double>(scaled.now()), 18000000000.0, 2048.0);
}

TEST(TickConverter, DeltasAbsorbTheirRounding) {
    // 96 PPQ at 120 BPM: 5208.33 us per tick; frames of 20 ms are 3.84 ticks.
    const ConversionClock clock;
    TickConverter converter(settingsWith(96, 120.0f), clock);
    converter.reset();
    std::uint64_t total = 0;
    for (int frame = 1; frame <= 1000; ++frame) {
        const std::uint64_t t = std::uint64_t{20000} * static_cast<std::uint64_t>(frame);
        total += converter.deltaTicks(t);
        const double exact = static_cast<double>(t) / converter.microsecondsPerTick();
        ASSERT_LE(std::fabs(static_cast<double>(total) - exact), 1.0) << "frame " << frame;
    }
    // The first deltas, worked out by hand: 4, 4, 4, 3.
    converter.reset();
    EXPECT_EQ(converter.deltaTicks(20000), 4u);
    EXPECT_EQ(converter.deltaTicks(40000), 4u);
    EXPECT_EQ(converter.deltaTicks(60000), 4u);
    EXPECT_EQ(converter.deltaTicks(80000), 3u);
    // An event not beyond what is consumed gets 0.
    EXPECT_EQ(converter.deltaTicks(80000), 0u);
}

TEST(TickConverter, RepeatedGapsGiveWhatTheArithmeticGives) {
    // The converter keeps the ticks of recent gaps; every delta must still be
    // the one the float arithmetic gives, through gaps that share a slot and
    // a tempo change that makes the kept ones wrong.
    const ConversionClock clock;
    TickConverter converter(settingsWith(384, 125.0f), clock);
    const auto reference = [](std::uint64_t& consumed, std::uint64_t t, float perTick) {
        std::uint64_t ticks = 0;
        if (consumed < t) ticks = static_cast<std::uint64_t>(static_cast<float>(t - consumed) / perTick + 0.5);
        consumed += static_cast<std::uint64_t>(static_cast<float>(ticks) * perTick);
        return ticks;
    };
    for (const float bpm : {125.0f, 97.3f, 125.0f}) {
        converter.setBPM(bpm);
        converter.reset();
        std::uint64_t consumed = 0;
        std::uint64_t t = 0;
        for (int event = 0; event < 5000; ++event) {
            // Frames of 19950 us with a few events each, every seventh frame
            // skipped, and now and then a gap 64 us longer (the same slot).
            if (event % 3 == 0) t += event % 21 == 0 ? 2u * 19950u : 19950u;
            if (event % 50 == 0) t += 64;
            ASSERT_EQ(converter.deltaTicks(t), reference(consumed, t, converter.microsecondsPerTick()))
                << bpm << " BPM, event " << event;
        }
    }
}

TEST(TickConverter, DeltasCountFromTheStartMark) {
    ConversionClock clock;
    clock.setTime(2, 0);
    TickConverter converter(settingsWith(384, 125.0f), clock);
    converter.markStart();
    EXPECT_EQ(converter.startMark(), 2000000u);
    converter.reset();
    EXPECT_EQ(converter.deltaTicks(2000000), 0u);
    EXPECT_EQ(converter.deltaTicks(2500000), 400u);
    // Times before the mark count as at it.
    converter.reset();
    EXPECT_EQ(converter.deltaTicks(1000000), 0u);
}

TEST(SmfFile, DeltasBeyondFourBytesAreCarriedByEmptyTextEvents) {
    // 32767 PPQ at 999 BPM: 1.833 us per tick; 600 s is 327 million ticks,
    // more than the 268 million of a four-byte quantity.
    const ConversionClock clock;
    TickConverter converter(settingsWith(32767, 999.0f), clock);
    const std::vector<MidiEvent> events{MidiEvent::noteOn(0, 0, 60, 127), MidiEvent::noteOff(600000000, 0, 60, 127),
                                        MidiEvent::endOfTrack(600000000)};
    Bytes track = smf::headerChunk(32767);
    smf::appendEvents(track, events, converter);
    std::copy_n("MTrk", 4, track.begin() + 14);
    const auto length = static_cast<std::uint32_t>(track.size() - 22);
    for (int i = 0; i < 4; ++i)
        track[18 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));

    midi_test::MidiFile file;
    ASSERT_EQ(midi_test::parse(track, file), "");
    ASSERT_EQ(file.events.size(), 4u) << midi_test::listing(file);
    EXPECT_EQ(file.events[1].bytes, (Bytes{0xFF, 0x01, 0x00}));
    EXPECT_EQ(file.events[1].delta, vlq::kMaxValue);
    // One single-precision quotient of 327 million ticks: exact to 24 bits.
    const double exact = 600000000.0 / converter.microsecondsPerTick();
    EXPECT_NEAR(static_cast<double>(file.events[2].tick), exact, exact / (1 << 24));
    EXPECT_EQ(file.events[2].bytes, (Bytes{0x80, 60, 127}));
}

TEST(SmfFile, FinishTrackFillsInTheLengthAndStaysAtTheEnd) {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    const Bytes header = smf::headerChunk(384);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    out.write("\x00\xFF\x2F\x00", 4);
    smf::finishTrack(out);
    out.write("", 0);
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), 26u);
    EXPECT_EQ(bytes.substr(14, 8), std::string("MTrk\0\0\0\4", 8));
    EXPECT_EQ(static_cast<std::streamoff>(out.tellp()), 26);
}

}  // namespace
