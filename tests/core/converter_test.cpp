// BackEnd::Converter: the run's two passes as a writer and a progress sink
// see them, its errors, and the running-time edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "core/converter.h"
#include "recording_writer.h"
#include "test_files.h"
#include "tune/tune.h"
#include "writers/midi_writer.h"
#include "writers/text_dump_writer.h"

using namespace resonote;

namespace {

class RecordingSink final : public ProgressSink {
public:
    void setTotal(int total) override { calls.push_back("setTotal " + std::to_string(total)); }
    void update(int value) override { calls.push_back("update " + std::to_string(value)); }
    void done() override { calls.push_back("done"); }
    std::vector<std::string> calls;
};

ConversionSettings textSettings(int seconds) {
    ConversionSettings settings;
    settings.outputKind = ConversionSettings::kTextOutput;
    settings.seconds = seconds;
    return settings;
}

class ConverterRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tune_.open(exampleTune("demo.sid"))) << tune_.statusText();
        folder_ = testFolder();
    }
    // A converter for demo.sid whose run records into writer().
    void prepare(const ConversionSettings& settings) {
        converter_.configure(settings);
        converter_.initSong(tune_, 0);
        converter_.setWriterFactory(
            [this](const ConversionSettings&, const ChannelTable&, const ConversionClock& clock) {
                auto writer = std::make_unique<RecordingWriter>(clock);
                recording_ = writer.get();
                return writer;
            });
    }
    std::string output(const char* name) const { return (folder_ / name).string(); }

    Tune tune_;
    BackEnd::Converter converter_;
    RecordingWriter* recording_ = nullptr;
    std::filesystem::path folder_;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(ConverterRun, ReplaysEveryFrameInTheFixedOrder) {
    prepare(textSettings(2));
    converter_.run(output("x.txt"), false);
    ASSERT_NE(recording_, nullptr);
    EXPECT_EQ(recording_->path(), output("x.txt"));
    EXPECT_EQ(recording_->title(), "Resonote Demo");
    EXPECT_EQ(recording_->calls.front().name, "openFile");
    EXPECT_EQ(recording_->calls.back().name, "finish");
    EXPECT_EQ(converter_.frameCount(), 100u);  // 2 seconds at 50 Hz
    ASSERT_EQ(recording_->frameTimes.size(), 100u);

    for (std::size_t f = 0; f < 100; ++f) {
        const Names names = recording_->namesOfFrame(f);
        ASSERT_GE(names.size(), 9u);
        EXPECT_EQ((Names{names.begin(), names.begin() + 5}),
                  (Names{"beginFrame", "envelopeUpdate 0", "envelopeUpdate 1", "envelopeUpdate 2", "setFilter"}));
        EXPECT_EQ(names.back(), "endFrame");
        // One voice operation per voice, in voice order, setSound only right
        // before a gateOn.
        std::vector<int> voices;
        for (std::size_t i = 5; i + 1 < names.size(); ++i) {
            if (names[i].rfind("setSound", 0) == 0) {
                ASSERT_LT(i + 1, names.size());
                EXPECT_EQ(names[i + 1].substr(0, 6), "gateOn");
                continue;
            }
            voices.push_back(names[i].back() - '0');
        }
        EXPECT_EQ(voices, (std::vector<int>{0, 1, 2})) << "frame " << f;
    }
    // Time stamps: 19705 cycles of 985248 per frame.
    EXPECT_EQ(recording_->frameTimes[0].totalMicroseconds, 0u);
    EXPECT_EQ(recording_->frameTimes[1].totalMicroseconds, 20000u);
    EXPECT_EQ(recording_->frameTimes[50].seconds, 1u);
    EXPECT_EQ(recording_->frameTimes[50].microseconds, 0u);
    // The replay leaves the clock at the last frame's time stamp: 1 s and
    // 49 x 19705 cycles.
    EXPECT_EQ(recording_->clock().totalMicroseconds, 1980002u);
}

// A writer that takes no sounds gets every frame right after its play call;
// it must see what it would see from the two passes, call for call, apart
// from the sounds (known only when a note has ended), on one SID and two,
// a vertical-blank and a CIA-timed song, with and without the envelopes.
TEST(Converter, FrameByFrameTheWriterSeesWhatTwoPassesShow) {
    const auto recorded = [](const std::string& file, bool checkEnvelope, bool takesSounds) {
        Tune tune;
        EXPECT_TRUE(tune.open(exampleTune(file))) << tune.statusText();
        BackEnd::Converter converter;
        ConversionSettings settings = textSettings(3);
        settings.checkEnvelope = checkEnvelope;
        converter.configure(settings);
        converter.initSong(tune, 0);
        converter.setWriterFactory([&](const ConversionSettings&, const ChannelTable&, const ConversionClock& clock) {
            return std::make_unique<RecordingWriter>(clock, takesSounds);
        });
        converter.run((testFolder() / "x.txt").string(), true);
        auto* writer = static_cast<RecordingWriter*>(converter.writer());
        // The time a writer reads: the cycle count is the first pass's own.
        std::vector<std::uint32_t> times;
        for (const ConversionClock& clock : writer->frameTimes) {
            times.push_back(clock.totalMicroseconds);
            EXPECT_EQ(clock.totalMicroseconds, clock.wholeSeconds() * 1000000u + clock.microseconds);
        }
        times.push_back(converter.clock().totalMicroseconds);
        return std::tuple{writer->calls, times, converter.frameCount(), converter.tracker().sounds().size()};
    };
    for (const char* file : {"demo.sid", "demo_cia.sid", "stereo.sid"}) {
        for (const bool checkEnvelope : {false, true}) {
            SCOPED_TRACE(std::string(file) + (checkEnvelope ? ", envelopes" : ""));
            const auto [twoPass, twoPassTimes, twoPassFrames, twoPassSounds] = recorded(file, checkEnvelope, true);
            const auto [byFrame, byFrameTimes, byFrameFrames, byFrameSounds] = recorded(file, checkEnvelope, false);
            EXPECT_GE(twoPassFrames, 150u);
            EXPECT_EQ(byFrameFrames, twoPassFrames);
            EXPECT_GT(twoPassSounds, 0u);
            EXPECT_EQ(byFrameSounds, 0u);  // no notes followed
            EXPECT_EQ(byFrameTimes, twoPassTimes);
            ASSERT_EQ(byFrame.size(), twoPass.size());
            for (std::size_t i = 0; i < twoPass.size(); ++i) {
                const WriterCall& a = twoPass[i];
                const WriterCall& b = byFrame[i];
                ASSERT_EQ(b.name, a.name) << i;
                EXPECT_EQ(b.voice, a.voice) << i;
                EXPECT_EQ(b.state, a.state) << i << " " << a.name;
                EXPECT_EQ(b.sid, a.sid) << i;
                EXPECT_TRUE(std::equal(a.filter, a.filter + 4, b.filter)) << i;
            }
        }
    }
}

TEST_F(ConverterRun, ProgressCountsEachSecondOfBothPasses) {
    prepare(textSettings(3));
    RecordingSink sink;
    converter_.run(output("x.txt"), false, &sink);
    EXPECT_EQ(sink.calls, (Names{"setTotal 6", "update 1", "update 2", "update 3", "update 4", "update 5", "done"}));
}

TEST_F(ConverterRun, FrameByFrameProgressCountsBothValuesOfEachSecond) {
    converter_.configure(textSettings(3));
    converter_.initSong(tune_, 0);
    converter_.setWriterFactory([](const ConversionSettings&, const ChannelTable&, const ConversionClock& clock) {
        return std::make_unique<RecordingWriter>(clock, false);
    });
    RecordingSink sink;
    converter_.run(output("x.txt"), false, &sink);
    EXPECT_EQ(sink.calls,
              (Names{"setTotal 6", "update 1", "update 2", "update 3", "update 4", "update 5", "update 6", "done"}));
}

// A sink that asks to stop ends the run at that report, in either pass,
// with error 7; nothing is left under the output's name or beside it.
TEST_F(ConverterRun, ASinkThatCancelsStopsTheRunAndLeavesNoFile) {
    class CancellingSink final : public ProgressSink {
    public:
        explicit CancellingSink(int stopAt) : stopAt_(stopAt) {}
        void update(int value) override { last = value; }
        bool cancelled() const override { return last >= stopAt_; }
        int last = 0;

    private:
        int stopAt_;
    };
    for (const int stopAt : {1, 4}) {  // 3 seconds: the first pass reports 1 to 3, the second 4 and 5
        SCOPED_TRACE(stopAt);
        converter_.configure(textSettings(3));
        converter_.initSong(tune_, 0);
        CancellingSink sink(stopAt);
        try {
            converter_.run(output("stopped.txt"), false, &sink);
            FAIL() << "no error";
        } catch (const BackEnd::Error& error) {
            EXPECT_EQ(error.code(), BackEnd::Error::kCancelled);
            EXPECT_EQ(error.message(), "Conversion cancelled");
        }
        EXPECT_EQ(sink.last, stopAt);
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            EXPECT_EQ(entry.path().filename().string().find("stopped.txt"), std::string::npos) << entry.path();
    }
}

TEST_F(ConverterRun, ZeroSecondsOpensAndFinishesOnly) {
    converter_.configure(textSettings(0));
    converter_.initSong(tune_, 0);
    RecordingSink sink;
    converter_.run(output("zero.txt"), false, &sink);
    EXPECT_EQ(sink.calls, (Names{"setTotal 0", "done"}));
    EXPECT_EQ(converter_.frameCount(), 0u);
    EXPECT_EQ(readFile(output("zero.txt")), TextDumpWriter::headerText("Resonote Demo", true));
}

TEST_F(ConverterRun, ExistingFileIsErrorTwoAndARepeatedRunOverwrites) {
    converter_.configure(textSettings(1));
    converter_.initSong(tune_, 0);
    writeFile(output("exists.txt"), "keep me");
    try {
        converter_.run(output("exists.txt"), false);
        FAIL() << "no error";
    } catch (const BackEnd::Error& error) {
        EXPECT_EQ(error.code(), 2);
        EXPECT_EQ(error.message(), "File already exists: " + output("exists.txt"));
    }
    EXPECT_EQ(readFile(output("exists.txt")), "keep me");
    // The shell's "Overwrite?" Yes: the same converter runs again.
    converter_.run(output("exists.txt"), true);
    const std::string text = readFile(output("exists.txt"));
    EXPECT_EQ(text.substr(0, 13), "Resonote Demo");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17 + 50);
}

TEST_F(ConverterRun, UncreatableFileIsErrorThree) {
    converter_.configure(textSettings(1));
    converter_.initSong(tune_, 0);
    const std::string path = output("missing/folder/x.txt");
    try {
        converter_.run(path, false);
        FAIL() << "no error";
    } catch (const BackEnd::Error& error) {
        EXPECT_EQ(error.code(), 3);
        EXPECT_EQ(error.message(), "Could not create file: " + path + ": No such file or directory");
    }
}

TEST_F(ConverterRun, RunningTimeBeyondTheFrameLimitFailsBeforeWriting) {
    converter_.configure(textSettings(100000));  // 5 million frames at 50 Hz
    converter_.initSong(tune_, 0);
    try {
        converter_.run(output("long.txt"), false);
        FAIL() << "no error";
    } catch (const BackEnd::Error& error) {
        EXPECT_EQ(error.code(), BackEnd::Error::kRunningTimeTooLong);
        EXPECT_NE(error.message().find("Running time too long"), std::string::npos) << error.message();
    }
    EXPECT_FALSE(std::filesystem::exists(output("long.txt")));
}

TEST_F(ConverterRun, OutputKindChoosesTheWriter) {
    for (const int kind : {0, 1, 2, -1}) {
        ConversionSettings settings = textSettings(0);
        settings.outputKind = kind;
        BackEnd::Converter converter;
        converter.configure(settings);
        converter.initSong(tune_, 0);
        converter.run(output("kind"), true);
        if (kind == 1)
            EXPECT_NE(dynamic_cast<TextDumpWriter*>(converter.writer()), nullptr);
        else
            EXPECT_NE(dynamic_cast<MidiWriter*>(converter.writer()), nullptr) << kind;
    }
}

TEST(Converter, SongThatCannotStartIsErrorOne) {
    Tune notLoaded;
    BackEnd::Converter converter;
    converter.configure(ConversionSettings{});
    try {
        converter.initSong(notLoaded, 1);
        FAIL() << "no error";
    } catch (const BackEnd::Error& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_STREQ(error.what(), "EmuEngine: Emulator engine components not ready!");
    }
}

// demo.sid turned into an RSID file (magic, no play address) loads, but
// the play-call model does not convert it.
// A one-song PAL RSID tune: init installs an IRQ handler through $0314 and
// returns; each interrupt of CIA 1 timer A (the KERNAL's 60 Hz) steps the
// frequency and toggles the gate of voice 1, then ends through $EA31.
std::string smallRsidTune() {
    std::string header(0x7C, '\0');
    header.replace(0, 4, "RSID");
    header[5] = 2;      // version 2
    header[7] = 0x7C;   // data offset
    header[10] = 0x10;  // init $1000
    header[15] = 1;     // one song
    header[17] = 1;     // start song 1
    header.replace(0x16, 4, "Tiny");
    header[0x77] = 0x14;  // PAL, 6581
    const unsigned char code[] = {
        0x00, 0x10,                                                        // load address $1000
        0x78, 0xA9, 0x00, 0x8D, 0x14, 0x03, 0xA9, 0x11, 0x8D, 0x15, 0x03,  // SEI; $0314 = $1100
        0xA9, 0x0F, 0x8D, 0x18, 0xD4, 0xA9, 0x00, 0x8D, 0x05, 0xD4,        // volume 15, AD 0
        0xA9, 0xF0, 0x8D, 0x06, 0xD4, 0x58, 0x60,                          // SR $F0; CLI; RTS
    };
    const unsigned char handler[] = {
        0xE6, 0x02, 0xA5, 0x02, 0x8D, 0x01, 0xD4,  // INC $02; frequency high = $02
        0x29, 0x01, 0x09, 0x10, 0x8D, 0x04, 0xD4,  // triangle, gate = bit 0 of $02
        0x4C, 0x31, 0xEA,                          // JMP $EA31
    };
    std::string file = header + std::string(reinterpret_cast<const char*>(code), sizeof code);
    file.resize(header.size() + 2 + 0x100, '\0');
    file += std::string(reinterpret_cast<const char*>(handler), sizeof handler);
    return file;
}

TEST(Converter, RsidTuneRunsOnMachineTimeWithItsHandlerFrames) {
    const std::filesystem::path path = testFolder() / "tiny_rsid.sid";
    writeFile(path, smallRsidTune());
    Tune tune;
    ASSERT_TRUE(tune.open(path.string())) << tune.statusText();
    ASSERT_TRUE(tune.info().rsid);
    BackEnd::Converter converter;
    converter.configure(textSettings(2));
    converter.initSong(tune, 1);
    RecordingWriter* recording = nullptr;
    converter.setWriterFactory([&](const ConversionSettings&, const ChannelTable&, const ConversionClock& clock) {
        auto writer = std::make_unique<RecordingWriter>(clock);
        recording = writer.get();
        return writer;
    });
    converter.run((testFolder() / "tiny_rsid.txt").string(), true);
    ASSERT_NE(recording, nullptr);
    // 2 s of CIA 1 timer A at $4025: 16422 cycles, 16.668 ms per interrupt.
    const std::vector<ConversionClock>& times = recording->frameTimes;
    ASSERT_GE(times.size(), 119u);
    ASSERT_LE(times.size(), 120u);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(double(times[i].totalMicroseconds - times[i - 1].totalMicroseconds), 16668.0, 5.0) << i;
    EXPECT_LT(times.front().totalMicroseconds, 17000u);
    EXPECT_EQ(converter.tracker().sounds().size(), 1u);  // the triangle
    EXPECT_NE(converter.machineReport().find("119 frames at interrupt handler ends"), std::string::npos)
        << converter.machineReport();
}

TEST(Converter, SoundsAndChannelsOfARealRun) {
    Tune tune;
    ASSERT_TRUE(tune.open(exampleTune("demo.sid")));
    BackEnd::Converter converter;
    ConversionSettings settings = textSettings(10);
    settings.outputKind = ConversionSettings::kMidiOutput;
    converter.configure(settings);
    converter.initSong(tune, 0);
    converter.run((testFolder() / "demo.mid").string(), true);
    ASSERT_FALSE(converter.tracker().sounds().empty());
    EXPECT_EQ(converter.channelTable().soundCount(), converter.tracker().sounds().size());
    EXPECT_GE(converter.channelAttempt(), 0);
    // The text dump takes no sounds: its run follows no notes.
    converter.configure(textSettings(10));
    converter.initSong(tune, 0);
    converter.run((testFolder() / "demo.txt").string(), true);
    EXPECT_TRUE(converter.tracker().sounds().empty());
    EXPECT_EQ(converter.channelTable().soundCount(), 0u);
}

TEST(Converter, TheOutputIsNeverTheTunesOwnFile) {
    const auto folder = testFolder();
    const std::string copy = (folder / "own.sid").string();
    std::filesystem::copy_file(exampleTune("demo.sid"), copy);
    const std::string before = readFile(copy);
    Tune tune;
    ASSERT_TRUE(tune.open(copy));
    BackEnd::Converter converter;
    converter.configure(textSettings(1));
    converter.initSong(tune, 0);
    // The same file under another spelling of its path is still the tune.
    for (const std::string& path : {copy, (folder / "." / "own.sid").string()}) {
        try {
            converter.run(path, true);
            ADD_FAILURE() << "no error for " << path;
        } catch (const BackEnd::Error& error) {
            EXPECT_EQ(error.code(), BackEnd::Error::kOutputIsInput);
            EXPECT_EQ(error.message(), "Not converted: the output " + path + " is the tune's own file");
        }
    }
    EXPECT_EQ(readFile(copy), before);
}

TEST(Converter, AFailedWriteLeavesNoFileAndSaysWhy) {
    Tune tune;
    ASSERT_TRUE(tune.open(exampleTune("demo.sid")));
    for (const int kind : {ConversionSettings::kTextOutput, ConversionSettings::kMidiOutput}) {
        ConversionSettings settings = textSettings(1);
        settings.outputKind = kind;
        BackEnd::Converter converter;
        converter.configure(settings);
        converter.initSong(tune, 0);
        try {
            converter.run("/dev/full", true);
            ADD_FAILURE() << "no error for kind " << kind;
        } catch (const BackEnd::Error& error) {
            EXPECT_EQ(error.code(), BackEnd::Error::kCannotWriteFile);
            EXPECT_EQ(error.message(), "Could not write file: /dev/full: No space left on device");
        }
    }
}

TEST(Converter, ATuneTooLargeForTheMemorySaysSo) {
    // A PSID header and 70,000 data bytes: more than the C64's 64 KiB.
    const std::string demo = readFile(exampleTune("demo.sid"));
    const auto dataOffset =
        static_cast<std::size_t>(static_cast<std::uint8_t>(demo[6]) << 8 | static_cast<std::uint8_t>(demo[7]));
    std::string file = demo.substr(0, dataOffset);
    file[0x08] = file[0x09] = 0;  // the load address comes from the data
    file += std::string("\x00\x10", 2) + std::string(70000, '\0');
    const auto path = testFolder() / "big.sid";
    writeFile(path.string(), file);
    Tune tune;
    ASSERT_TRUE(tune.open(path.string())) << tune.statusText();
    BackEnd::Converter converter;
    converter.configure(textSettings(1));
    try {
        converter.initSong(tune, 0);
        FAIL() << "no error";
    } catch (const BackEnd::Error& error) {
        EXPECT_EQ(error.code(), BackEnd::Error::kEngine);
        EXPECT_STREQ(error.what(), "ERROR: Music data size exceeds C64 memory");
    }
}

TEST(Converter, ARunEndedByAnExceptionLeavesNoFile) {
    // A progress sink that stops the run in its first pass, as a cancel or a
    // failure midway would: the output was already created then.
    struct Stop {};
    class StoppingSink final : public ProgressSink {
    public:
        void update(int) override { throw Stop{}; }
    } sink;
    const auto folder = testFolder();
    const std::string path = (folder / "cut.txt").string();
    Tune tune;
    ASSERT_TRUE(tune.open(exampleTune("demo.sid")));
    for (const int kind : {ConversionSettings::kTextOutput, ConversionSettings::kMidiOutput}) {
        ConversionSettings settings = textSettings(3);
        settings.outputKind = kind;
        BackEnd::Converter converter;
        converter.configure(settings);
        converter.initSong(tune, 0);
        EXPECT_THROW(converter.run(path, false, &sink), Stop);
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << kind;  // neither the name nor a temporary file
        EXPECT_NO_THROW(converter.run(path, false)) << kind;     // and the name is free for the next run
        std::filesystem::remove(path);
    }
}
