// `resonote convert` as the MIDI writer's front end: MIDI is the default,
// -v prints the writer's report, and options a MIDI file cannot carry are
// refused with a message before anything is written.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "writers/midi_file_reader.h"

namespace {

namespace fs = std::filesystem;

// Runs the built resonote program through a shell and judges it from outside, by exit status,
// printed text and the MIDI file it leaves behind. Each test gets a temporary folder from the
// fixture, adds its own options to common() and hands the line to run(), then looks at
// demo_subtune1.mid in that folder. Plain files go to checkMidiFile(), General MIDI files to
// checkAnyMidiFile(). The folder lasts for one test, so only runs within the same test can meet
// each other's file.
const fs::path kProgram = fs::path(RESONOTE_BIN_DIR) / "resonote";
const fs::path kTune = fs::path(RESONOTE_EXAMPLES_DIR) / "demo.sid";

// Runs resonote with stderr joined to stdout.
midi_test::CommandResult run(const std::string& arguments) {
    // Built step by step: g++ 12 warns falsely (-Wrestrict) on "'" + string.
    std::string command(1, '\'');
    command += kProgram.string();
    command += "' ";
    // Spliced in unquoted so that the shell splits it into words; a path inside it needs its own
    // quotes, as common() gives.
    command += arguments;
    command += " 2>&1";
    return midi_test::runCommand(command);
}

class MidiConvertCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kProgram)) GTEST_SKIP() << "resonote not built: " << kProgram;
        if (!fs::exists(kTune)) GTEST_SKIP() << "example tune missing: " << kTune;
        // The process id keeps test processes that run side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("resonote_convert_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        // With an error code remove_all() reports failure instead of throwing, so a failed cleanup
        // does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string common() const {
        return "convert --no-settings -q --seconds 5 -o '" + folder.string() + "' '" + kTune.string() + "'";
    }
    fs::path folder;
};

TEST_F(MidiConvertCommand, WritesMidiByDefaultAndReportsWithVerbose) {
    const midi_test::CommandResult result = run(common() + " -v");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Warnings:\nPitch exceeded range  : "), std::string::npos) << result.output;
    const fs::path file = folder / "demo_subtune1.mid";
    ASSERT_TRUE(fs::exists(file)) << result.output;
    EXPECT_EQ(midi_test::checkMidiFile(file), "");
}

TEST_F(MidiConvertCommand, WithoutVerboseThereIsNoReport) {
    const midi_test::CommandResult result = run(common());
    // Checked first because a run that failed early would lack the report too, and the search
    // below would then prove nothing.
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("Pitch exceeded"), std::string::npos) << result.output;
}

TEST_F(MidiConvertCommand, OptionsAFileCannotCarryAreRefused) {
    struct Case {
        const char* sets;
        const char* message;
    };
    // The range rows sit outside a numeric limit, as PPQ=0 does just below 1. Quantize=4 is within
    // its range but refused for want of General MIDI, and Quantize=8 is refused only against
    // PPQ=4, 8 being more than 4.
    const Case cases[] = {
        {"--set PPQ=0", "PPQ=0 is outside 1 to 32767"},
        {"--set PPQ=40000", "PPQ=40000 is outside 1 to 32767"},
        {"--set Detect_BPM=0 --set BPM=2", "BPM=2 is outside 3.58 to 1000"},
        {"--set Speed_Scale=0", "Speed_Scale=0 is outside 0.01 to 100"},
        {"--set Pitchbend_Sensitivity=128", "Pitchbend_Sensitivity=128 is outside 0 to 127"},
        {"--set Quantize=4", "Quantize 4 needs General_MIDI=1"},
        {"--gm --set Quantize=97", "Quantize=97 is outside 0 to 96"},
        {"--gm --set Quantize=-1", "Quantize=-1 is outside 0 to 96"},
        {"--gm --set Quantize=8 --set PPQ=4", "Quantize 8 is finer than the timebase (PPQ) 4"},
    };
    for (const auto& c : cases) {
        const midi_test::CommandResult result = run(common() + " " + c.sets);
        EXPECT_EQ(result.status, 2) << c.sets << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.sets << "\n" << result.output;
        // No case may write the file, so the cases can share one folder; a file left by one would
        // fail those after it too.
        EXPECT_FALSE(fs::exists(folder / "demo_subtune1.mid")) << c.sets;
    }
}

TEST_F(MidiConvertCommand, GmIsTheGeneralMidiSettingAndReportsItsReStrikes) {
    const midi_test::CommandResult flag = run(common() + " -v --gm");
    ASSERT_EQ(flag.status, 0) << flag.output;
    EXPECT_NE(flag.output.find("Re-struck beyond bend: "), std::string::npos) << flag.output;
    EXPECT_NE(flag.output.find("(range 12 semitones)"), std::string::npos) << flag.output;
    const fs::path file = folder / "demo_subtune1.mid";
    ASSERT_EQ(midi_test::checkAnyMidiFile(file), "");
    // The bytes are kept now because the next run writes to the same path.
    const auto withFlag = midi_test::readBytes(file);
    const midi_test::CommandResult set = run(common() + " -f --set General_MIDI=1");
    ASSERT_EQ(set.status, 0) << set.output;
    EXPECT_EQ(midi_test::readBytes(file), withFlag);
    midi_test::MidiFile parsed;
    ASSERT_EQ(midi_test::parseAnyFormat(withFlag, parsed), "");
    EXPECT_EQ(parsed.format, 1);
    // The plain file's report has no re-strike line.
    const midi_test::CommandResult plain = run(common() + " -f -v");
    EXPECT_EQ(plain.output.find("Re-struck"), std::string::npos) << plain.output;
}

TEST_F(MidiConvertCommand, QuantizedGeneralMidiFilesAreValid) {
    // 1 and 96 are the ends of the accepted range, and Quantize=4 with PPQ=4 is the equal case,
    // accepted where 8 against 4 is refused.
    for (const char* sets : {"--set Quantize=1", "--set Quantize=4", "--set Quantize=96", "--set Quantize=5",
                             "--set Quantize=4 --set PPQ=4", "--set Quantize=4 --set Speed_Scale=100"}) {
        const midi_test::CommandResult result = run(common() + " -f --gm " + sets);
        ASSERT_EQ(result.status, 0) << sets << "\n" << result.output;
        EXPECT_EQ(midi_test::checkAnyMidiFile(folder / "demo_subtune1.mid"), "") << sets;
    }
}

TEST_F(MidiConvertCommand, OptionsAtTheDialogEdgesGiveValidFiles) {
    // A tempo event stores microseconds per quarter note in three bytes, at most 16,777,215. BPM=4
    // gives 60,000,000 / 4 = 15,000,000, which fits, while 3 would give 20,000,000. PPQ=32767 is
    // 0x7FFF, the largest division with its top bit clear.
    for (const char* sets : {"--set PPQ=1", "--set PPQ=32767", "--set Detect_BPM=0 --set BPM=4",
                             "--set Detect_BPM=0 --set BPM=999", "--set Speed_Scale=0.01", "--set Speed_Scale=100",
                             "--set Pitchbend_Sensitivity=0", "--set Pitchbend_Sensitivity=127"}) {
        const midi_test::CommandResult result = run(common() + " -f " + sets);
        ASSERT_EQ(result.status, 0) << sets << "\n" << result.output;
        EXPECT_EQ(midi_test::checkMidiFile(folder / "demo_subtune1.mid"), "") << sets;
    }
}

}  // namespace
