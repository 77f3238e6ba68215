// The first pass's play call: for a tune without a play address the tune's
// own interrupt handler, found through $0314 when the processor port has
// the KERNAL banked in (bit 1), else through $FFFE; and for a CIA-timed
// tune the frame length that the play call itself sets.
#include <gtest/gtest.h>

#include <vector>

#include "core/converter.h"
#include "recording_writer.h"
#include "test_files.h"
#include "tune/tune.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

// A PSID v2 file of one song with its load address ($1000) in the data.
std::string psid(std::uint16_t init, std::uint16_t play, std::uint32_t speed, const std::vector<std::uint8_t>& code) {
    const fixtures::Bytes file = fixtures::codePsid(code, "Test", init, play, speed);
    return std::string(file.begin(), file.end());
}

// Init $1000, play 0.
// The init routine sets the processor port and both vectors; the handler
// behind $FFFE counts up in $D400, the one behind $0314 writes $AA to $D401.
std::string interruptTune(std::uint8_t port) {
    return psid(0x1000, 0, 0,
                {
                    0xA9, port, 0x85, 0x01,                          // $1000 LDA #port; STA $01
                    0xA9, 0x20, 0x8D, 0xFE, 0xFF,                    //       LDA #$20; STA $FFFE
                    0xA9, 0x10, 0x8D, 0xFF, 0xFF,                    //       LDA #$10; STA $FFFF
                    0xA9, 0x30, 0x8D, 0x14, 0x03,                    //       LDA #$30; STA $0314
                    0xA9, 0x10, 0x8D, 0x15, 0x03,                    //       LDA #$10; STA $0315
                    0x60,                                            //       RTS
                    0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,        // $1019 padding
                    0xE6, 0x10, 0xA5, 0x10, 0x8D, 0x00, 0xD4, 0x40,  // $1020 INC $10; LDA $10; STA $D400; RTI
                    0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,  // $1028 padding
                    0xA9, 0xAA, 0x8D, 0x01, 0xD4, 0x40,              // $1030 LDA #$AA; STA $D401; RTI
                });
}

// One second of the tune converted into a recording writer, which lives as
// long as its converter.
struct Recorded {
    std::unique_ptr<BackEnd::Converter> converter = std::make_unique<BackEnd::Converter>();
    RecordingWriter* operator->() const { return static_cast<RecordingWriter*>(converter->writer()); }
};

Recorded record(const std::string& tuneFile) {
    const auto folder = testFolder();
    const auto path = folder / "test.sid";
    writeFile(path, tuneFile);
    Tune tune;
    EXPECT_TRUE(tune.open(path.string())) << tune.statusText();
    ConversionSettings settings;
    settings.outputKind = ConversionSettings::kTextOutput;
    settings.seconds = 1;
    Recorded recorded;
    recorded.converter->configure(settings);
    recorded.converter->initSong(tune, 0);
    recorded.converter->setWriterFactory(
        [](const ConversionSettings&, const ChannelTable&, const ConversionClock& clock) {
            return std::make_unique<RecordingWriter>(clock);
        });
    recorded.converter->run((folder / "out.txt").string(), true);
    return recorded;
}

// The frequencies of voice 0 that the replay reported, frame by frame.
std::vector<std::uint32_t> voice0Frequencies(std::uint8_t port) {
    const auto recording = record(interruptTune(port));
    std::vector<std::uint32_t> frequencies;
    for (const auto& call : recording->calls)
        if (call.name == "gateOff" && call.voice == 0) frequencies.push_back(call.state.frequency);
    return frequencies;
}

}  // namespace

TEST(PlayEntry, PortWithoutKernalCallsTheHandlerAtFFFE) {
    const auto frequencies = voice0Frequencies(0x35);
    ASSERT_EQ(frequencies.size(), 50u);
    for (std::size_t i = 0; i < frequencies.size(); ++i) EXPECT_EQ(frequencies[i], i + 1) << i;
}

TEST(PlayEntry, PortWithKernalCallsTheHandlerAt0314) {
    const auto frequencies = voice0Frequencies(0x37);
    ASSERT_EQ(frequencies.size(), 50u);
    for (const auto frequency : frequencies) EXPECT_EQ(frequency, 0xAA00u);
}

TEST(PlayEntry, CiaTimerSetByThePlayCallTimesThatFrameAlready) {
    // Play sets CIA 1 timer A to 19656 cycles (50 calls per second).
    const auto recording = record(psid(0x1000, 0x1001, 1,
                                       {
                                           0x60,                          // $1000 RTS
                                           0xA9, 0xC8, 0x8D, 0x04, 0xDC,  // $1001 LDA #$C8; STA $DC04
                                           0xA9, 0x4C, 0x8D, 0x05, 0xDC,  //       LDA #$4C; STA $DC05
                                           0x60,                          //       RTS
                                       }));
    const auto& times = recording->frameTimes;
    ASSERT_EQ(times.size(), 51u);  // 50 frames of 19656 cycles are 47 cycles short of 985248
    EXPECT_EQ(times[0].totalMicroseconds, 0u);
    EXPECT_EQ(times[1].totalMicroseconds, 19950u);  // 19656 / 985248 s
    EXPECT_EQ(times[2].totalMicroseconds, 39901u);  // 39312 cycles, rounded
}
