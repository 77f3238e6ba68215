// A conversion depends on its tune, song and options only: the raster and
// timer reads that tunes use for randomness start from the same seed at
// every song start, so runs repeat byte for byte and a tune converted after
// others (as in a batch on one thread) gives what it gives alone.
#include <gtest/gtest.h>

#include <vector>

#include "core/converter.h"
#include "test_files.h"
#include "tune/tune.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

// Init $1000, play $1001.
std::string psid(const fixtures::Bytes& code) {
    const fixtures::Bytes file = fixtures::codePsid(code, "Random");
    return std::string(file.begin(), file.end());
}

// Every play call plays a triangle at a pitch read from the raster
// register: the output shows each value the generator gave.
const std::string kRasterTune = psid({
    0x60,                          // $1000 RTS
    0xAD, 0x12, 0xD0,              // $1001 LDA $D012
    0x8D, 0x01, 0xD4,              //       STA $D401
    0xA9, 0x0F, 0x8D, 0x18, 0xD4,  //       LDA #$0F; STA $D418
    0xA9, 0x11, 0x8D, 0x04, 0xD4,  //       LDA #$11; STA $D404
    0x60,                          //       RTS
});

// Plays a different pitch from the timer on each call, so that it moves the
// generator on a different number of steps than the raster tune.
const std::string kTimerTune = psid({
    0x60,                                // $1000 RTS
    0xAD, 0x04, 0xDC, 0xAD, 0x05, 0xDC,  // $1001 LDA $DC04; LDA $DC05
    0xAD, 0x04, 0xDC, 0x8D, 0x00, 0xD4,  //       LDA $DC04; STA $D400
    0x60,                                //       RTS
});

class RepeatableRuns : public ::testing::Test {
protected:
    void SetUp() override { folder_ = testFolder(); }

    std::string tunePath(const char* name, const std::string& file) const {
        const auto path = folder_ / name;
        writeFile(path, file);
        return path.string();
    }

    // Converts two seconds of the tune's song with `converter` into `name`
    // and returns the file's bytes.
    std::string convert(BackEnd::Converter& converter, const std::string& tuneFile, int outputKind, const char* name,
                        int seed = 0) const {
        Tune tune;
        EXPECT_TRUE(tune.open(tuneFile)) << tune.statusText();
        ConversionSettings settings;
        settings.outputKind = outputKind;
        settings.seconds = 2;
        settings.randomSeed = seed;
        converter.configure(settings);
        converter.initSong(tune, 0);
        const auto out = folder_ / name;
        converter.run(out.string(), true);
        return readFile(out);
    }

    std::filesystem::path folder_;
};

}  // namespace

TEST_F(RepeatableRuns, TheSameConversionGivesTheSameBytes) {
    const std::string tune = tunePath("raster.sid", kRasterTune);
    for (const int kind : {ConversionSettings::kTextOutput, ConversionSettings::kMidiOutput}) {
        BackEnd::Converter first;
        const std::string expected = convert(first, tune, kind, "first");
        ASSERT_FALSE(expected.empty());
        for (int run = 0; run < 3; ++run) {
            BackEnd::Converter again;
            EXPECT_EQ(convert(again, tune, kind, "again"), expected) << "run " << run << ", kind " << kind;
        }
        // The same converter once more: its engine has moved the generator.
        EXPECT_EQ(convert(first, tune, kind, "reused"), expected) << "kind " << kind;
    }
}

TEST_F(RepeatableRuns, ATuneAfterOthersGivesWhatItGivesAlone) {
    const std::string raster = tunePath("raster.sid", kRasterTune);
    const std::string timer = tunePath("timer.sid", kTimerTune);
    BackEnd::Converter alone;
    const std::string expected = convert(alone, raster, ConversionSettings::kTextOutput, "alone.txt");

    BackEnd::Converter batch;
    convert(batch, timer, ConversionSettings::kTextOutput, "timer.txt");
    convert(batch, raster, ConversionSettings::kMidiOutput, "raster.mid", 5);
    EXPECT_EQ(convert(batch, raster, ConversionSettings::kTextOutput, "after.txt"), expected);
}

TEST_F(RepeatableRuns, TheSeedChoosesTheSequence) {
    const std::string tune = tunePath("raster.sid", kRasterTune);
    BackEnd::Converter converter;
    const std::string zero = convert(converter, tune, ConversionSettings::kTextOutput, "zero.txt", 0);
    const std::string other = convert(converter, tune, ConversionSettings::kTextOutput, "other.txt", 1234);
    EXPECT_NE(zero, other);
    EXPECT_EQ(convert(converter, tune, ConversionSettings::kTextOutput, "other2.txt", 1234), other);
}
