// `resonote convert`: output names and folders, songs, overwriting, options
// and exit statuses, run on the example tunes in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "tune/tune_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Counts newline characters, so a last line without one is not counted. An unreadable file reads
// as "" and gives 0, which then fails the expected count instead of stopping the test.
std::size_t lineCount(const fs::path& path) {
    const std::string text = readFile(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Gives each test an empty folder of its own, named after the process id and the test, so that
// test processes running side by side do not meet each other's outputs. Tests copy example tunes
// into it, run the program on the copies and look at the exit status, the two output streams and
// the files left there.
class ConvertCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / ("resonote_convert_" + std::to_string(::getpid())) / info->name();
        // Process ids are reused, so a folder left by an earlier run that was stopped may still be
        // here. Its old outputs would make runs without -f fail.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A copy of an example tune in the scratch folder under `name`.
    std::string tune(const std::string& example, const std::string& name) const {
        // The name may hold a subfolder, as in "a/x.sid", but copy_file does not create folders,
        // so the test has to make "a" first.
        const fs::path copy = folder_ / name;
        fs::copy_file(fs::path(RESONOTE_EXAMPLES_DIR) / example, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }
    // convert --no-settings with the arguments.
    static cli::Result convert(std::vector<std::string> arguments) {
        // The two words go in front of the test's own arguments. Leaving stored settings out makes
        // the results independent of the machine the tests run on.
        arguments.insert(arguments.begin(), {"convert", "--no-settings"});
        return cli::run(arguments);
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

}  // namespace

// The three names cover the cases of the cut: "demo.v2.sid" keeps "demo.v2", "tune" has no dot and
// stays whole, and ".hidden" has its last dot at position 0, which leaves an empty stem and the
// output "_subtune1.txt".
TEST_F(ConvertCommand, DefaultNamesCutTheDataFileNameAtItsLastDot) {
    const std::vector<std::string> files = {tune("demo.sid", "demo.v2.sid"), tune("demo.sid", "tune"),
                                            tune("demo.sid", ".hidden")};
    std::vector<std::string> arguments = {"-t", "--seconds", "1", "-j", "1"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const cli::Result result = convert(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Only the summary on stderr.
    EXPECT_EQ(result.err.rfind("resonote: 3 files written, 0 skipped, 0 failed (", 0), 0u) << result.err;
    EXPECT_EQ(cli::lines(result.err).size(), 1u) << result.err;
    // One line per file written, in the tune's folder.
    EXPECT_EQ(cli::lines(result.out), (std::vector<std::string>{path("demo.v2_subtune1.txt"), path("tune_subtune1.txt"),
                                                                path("_subtune1.txt")}));
    // A text output has 17 lines before the frames, then one line a frame: 1 second at 50 calls a
    // second gives 50, so 67 in all. Other tests here use the same sum.
    EXPECT_EQ(lineCount(path("tune_subtune1.txt")), 17u + 50u);
}

TEST_F(ConvertCommand, MidiIsTheDefaultKind) {
    const cli::Result result = convert({"-q", "--seconds", "2", tune("demo.sid", "demo.sid")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");  // quiet
    // "MThd" opens the header chunk of a standard MIDI file, so the kind is checked by content as
    // well as by the name's ending.
    EXPECT_EQ(readFile(path("demo_subtune1.mid")).substr(0, 4), "MThd");
}

TEST_F(ConvertCommand, SongsDefaultOneOrAll) {
    const std::string songs = tune("songs.sid", "songs.sid");
    ASSERT_EQ(convert({"-q", "-t", "--seconds", "1", songs}).exitStatus, 0);
    EXPECT_TRUE(fs::exists(path("songs_subtune2.txt")));  // the tune's default song
    ASSERT_EQ(convert({"-q", "-t", "--seconds", "1", "-s", "3", songs}).exitStatus, 0);
    EXPECT_TRUE(fs::exists(path("songs_subtune3.txt")));
    // Both files must go before the next run, which has no -f and would fail on outputs that
    // exist. Song 1 has not been written yet.
    fs::remove(path("songs_subtune2.txt"));
    fs::remove(path("songs_subtune3.txt"));
    ASSERT_EQ(convert({"-q", "-t", "--seconds", "1", "--all-songs", songs}).exitStatus, 0);
    for (const char* name : {"songs_subtune1.txt", "songs_subtune2.txt", "songs_subtune3.txt"})
        EXPECT_TRUE(fs::exists(path(name))) << name;
    // Choosing one song and all songs at once contradict each other, which is a usage error
    // (status 2), not a failed conversion (status 1).
    EXPECT_EQ(convert({"-t", "--all-songs", "-s", "1", songs}).exitStatus, 2);
    // A song the tune does not have is a usage error, and nothing is written.
    fs::remove(path("songs_subtune2.txt"));
    // With -f an existing file cannot be the cause of the error. The output of song 2, the tune's
    // default, was removed just before, so finding it again would reveal a silent fall back to the
    // default song.
    const cli::Result beyond = convert({"-q", "-f", "-t", "--seconds", "1", "-s", "9", songs});
    EXPECT_EQ(beyond.exitStatus, 2);
    EXPECT_EQ(beyond.err, "resonote: " + songs + ": there is no song 9; the tune has 3\n");
    EXPECT_FALSE(fs::exists(path("songs_subtune2.txt")));
}

TEST_F(ConvertCommand, OutputFileOrFolder) {
    const std::string demo = tune("demo.sid", "demo.sid");
    // The folder has to exist before the second run: "-o" with the path of an existing folder puts
    // the default name inside it, while "named.txt" is taken as the file itself.
    fs::create_directories(folder_ / "out");
    ASSERT_EQ(convert({"-q", "-t", "--seconds", "1", "-o", path("named.txt"), demo}).exitStatus, 0);
    EXPECT_EQ(lineCount(path("named.txt")), 17u + 50u);
    ASSERT_EQ(convert({"-q", "-t", "--seconds", "1", "-o", path("out"), demo}).exitStatus, 0);
    EXPECT_TRUE(fs::exists(folder_ / "out" / "demo_subtune1.txt"));
    // A file name for several outputs is a usage error, and nothing is written.
    const cli::Result several =
        convert({"-q", "-t", "--seconds", "1", "--all-songs", "-o", path("x.txt"), tune("songs.sid", "songs.sid")});
    EXPECT_EQ(several.exitStatus, 2);
    EXPECT_FALSE(fs::exists(path("x.txt")));
    // A folder that does not exist.
    const cli::Result missing = convert({"-q", "-t", "--seconds", "1", "-o", path("no/such.txt"), demo});
    // The arguments are well formed and the failure comes from creating the file, so the status is
    // 1 and not 2.
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("Could not create file: " + path("no/such.txt")), std::string::npos) << missing.err;
}

TEST_F(ConvertCommand, ExistingOutputIsKeptWithoutForce) {
    const std::string demo = tune("demo.sid", "demo.sid");
    const std::string irq = tune("irq.sid", "irq.sid");
    { std::ofstream(path("demo_subtune1.txt")) << "mine"; }
    // The blocked tune comes first, so the output of the second one shows that a failure does not
    // end the run.
    const cli::Result result = convert({"-q", "-t", "--seconds", "1", demo, irq});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("File already exists: " + path("demo_subtune1.txt")), std::string::npos) << result.err;
    EXPECT_EQ(readFile(path("demo_subtune1.txt")), "mine");
    EXPECT_EQ(lineCount(path("irq_subtune1.txt")), 17u + 50u);  // the other file still converts
    // The same command with -f replaces the four bytes "mine" by a full output of 67 lines.
    ASSERT_EQ(convert({"-q", "-f", "-t", "--seconds", "1", demo}).exitStatus, 0);
    EXPECT_EQ(lineCount(path("demo_subtune1.txt")), 17u + 50u);
}

TEST_F(ConvertCommand, OptionsForThisRun) {
    const std::string demo = tune("demo.sid", "demo.sid");
    ASSERT_EQ(
        convert({"-q", "-t", "--seconds", "1", "--set", "SMPTE_Time=1", "--set", "Text_Inhibit_Freq_Display=1", demo})
            .exitStatus,
        0);
    // Each option leaves its own mark in the text: SMPTE_Time in the time format line,
    // Text_Inhibit_Freq_Display in the dashes after the note.
    const std::string text = readFile(path("demo_subtune1.txt"));
    EXPECT_NE(text.find("Time format: minute:second.frame\n"), std::string::npos);
    EXPECT_NE(text.find(">A-3< ---- "), std::string::npos);
    // --set Seconds is a running time like any stored one; --seconds wins.
    ASSERT_EQ(convert({"-q", "-f", "-t", "--set", "Seconds=2", demo}).exitStatus, 0);
    EXPECT_EQ(lineCount(path("demo_subtune1.txt")), 17u + 100u);
    // Zero is a valid running time and gives no frame lines. Had the stored value won, the count
    // would be 117 instead of 17.
    ASSERT_EQ(convert({"-q", "-f", "-t", "--set", "Seconds=2", "--seconds", "0", demo}).exitStatus, 0);
    EXPECT_EQ(lineCount(path("demo_subtune1.txt")), 17u);
}

TEST_F(ConvertCommand, UsageErrors) {
    const std::string demo = tune("demo.sid", "demo.sid");
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each message is a part of the expected stderr text. The huge values, such as 2147483648 (one
    // above the largest signed 32-bit number), have to be refused by their real size, before any
    // narrowing could bring them back into range. An empty value, hexadecimal and trailing words
    // are refused as numbers, and "-1" after --seconds is read as its value, not as an option.
    const Case cases[] = {
        {{"--set", "No_Such_Key=1", demo}, "unknown key \"No_Such_Key\""},
        {{"--set", "Detect_BPM=yes", demo}, "--set: Detect_BPM=yes is not a number"},
        {{"--set", "BPM=1e18", demo}, "--set: BPM=1e18 is outside 3.58 to 1000"},
        {{"--set", "BPM=2147483648", demo}, "--set: BPM=2147483648 is outside 3.58 to 1000"},
        {{"--set", "Speed_Scale=1e30", demo}, "--set: Speed_Scale=1e30 is outside 0.01 to 100"},
        {{"--set", "PPQ=99999999999", demo}, "--set: PPQ=99999999999 is outside 1 to 32767"},
        {{"--set", "Seconds=abc", demo}, "--set: Seconds=abc is not a number"},
        {{"--set", "Seconds=", demo}, "--set: Seconds= is not a number"},
        {{"--set", "Seconds=0x10", demo}, "--set: Seconds=0x10 is not a number"},
        {{"--seconds", "1000000", demo}, "--seconds: 1000000 is outside 0 to 86400"},
        {{"--seconds", "abc", demo}, "--seconds: abc is not a number"},
        {{"--set", "BPM", demo}, "KEY=VALUE"},
        {{"--seconds", "-1", demo}, "--seconds: -1 is outside 0 to 86400"},
        {{"-j", "0", demo}, "jobs"},
        {{}, "FILE"},
    };
    for (const auto& c : cases) {
        const cli::Result result = convert(c.arguments);
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // One check after the loop serves all the cases, since those that name a file use the same
    // tune and none asks for text, so a stray output would have this MIDI name.
    EXPECT_FALSE(fs::exists(path("demo_subtune1.mid")));
}

TEST_F(ConvertCommand, FailuresAreReportedAndCounted) {
    { std::ofstream(path("broken.sid")) << "PSID but not really"; }
    const cli::Result result =
        convert({"-q", "-t", "--seconds", "1", path("broken.sid"), path("absent.sid"), tune("demo.sid", "demo.sid")});
    // One good tune among the three does not lift the status: any failure makes it 1, though the
    // good tune is still written.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find(path("broken.sid") + ": ERROR: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(path("absent.sid") + ": ERROR: "), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(path("broken_subtune1.txt")));
    EXPECT_TRUE(fs::exists(path("demo_subtune1.txt")));
    // A day is the longest running time asked for, and at 50 calls a second
    // its frames do not fit in memory.
    const cli::Result tooLong = convert({"-q", "-t", "--seconds", "86400", path("demo.sid")});
    // 86400 is the top of the range that --seconds accepts, so this passes the argument check and
    // fails later, with status 1. At 50 calls a second it asks for 4,320,000 frames.
    EXPECT_EQ(tooLong.exitStatus, 1);
    EXPECT_NE(tooLong.err.find("Running time too long"), std::string::npos) << tooLong.err;
}

TEST_F(ConvertCommand, ParallelJobsGiveTheSameFiles) {
    // Built by appending: GCC 12 warns wrongly (-Wrestrict) about
    // "t" + std::to_string(i) + ".sid".
    const auto name = [](int i, const char* suffix) {
        std::string text = "t";
        text += std::to_string(i);
        text += suffix;
        return text;
    };
    std::vector<std::string> files;
    // Even numbers get ntsc.sid and odd ones demo.sid, so neighbouring jobs work on different
    // tunes and state leaking between them would change an output.
    for (int i = 0; i < 6; ++i) files.push_back(tune(i % 2 ? "demo.sid" : "ntsc.sid", name(i, ".sid")));
    fs::create_directories(folder_ / "one");
    fs::create_directories(folder_ / "many");
    // The two runs differ in the job count and the folder alone. Separate folders keep the second
    // run from failing on the outputs of the first.
    std::vector<std::string> one = {"-q", "-t", "--seconds", "3", "-j", "1", "-o", path("one")};
    std::vector<std::string> many = {"-q", "-t", "--seconds", "3", "-j", "4", "-o", path("many")};
    one.insert(one.end(), files.begin(), files.end());
    many.insert(many.end(), files.begin(), files.end());
    ASSERT_EQ(convert(one).exitStatus, 0);
    ASSERT_EQ(convert(many).exitStatus, 0);
    for (int i = 0; i < 6; ++i) {
        const std::string output = name(i, "_subtune1.txt");
        EXPECT_EQ(readFile(folder_ / "many" / output), readFile(folder_ / "one" / output)) << output;
    }
}

TEST_F(ConvertCommand, OneOutputIsNeverWrittenTwice) {
    fs::create_directories(folder_ / "a");
    fs::create_directories(folder_ / "b");
    fs::create_directories(folder_ / "out");
    // Both copies have the base name "x", so with a common output folder both want
    // "x_subtune1.txt".
    const std::string a = tune("demo.sid", "a/x.sid");
    const std::string b = tune("irq.sid", "b/x.sid");
    // The same song of the same file twice: converted once.
    const cli::Result twice = convert({"-t", "--seconds", "1", "-o", path("out"), a, a});
    // Naming a tune twice is no error: the repeat is dropped, and the listing has one line instead
    // of two.
    EXPECT_EQ(twice.exitStatus, 0) << twice.err;
    EXPECT_EQ(cli::lines(twice.out).size(), 1u);
    // Two tunes whose outputs share a name: the second is a failure.
    const cli::Result clash = convert({"-q", "-f", "-t", "--seconds", "1", "-o", path("out"), a, b});
    // The output of the run above exists, so -f is needed to reach the clash itself. It permits
    // replacing older files, but not a file that belongs to another tune of the same run.
    EXPECT_EQ(clash.exitStatus, 1);
    EXPECT_NE(clash.err.find(b + ": song 1 not converted"), std::string::npos) << clash.err;
    // The demo's title in the file shows that the first tune named kept the output.
    EXPECT_NE(readFile(folder_ / "out" / "x_subtune1.txt").find("Resonote Demo"), std::string::npos);
}

// The routine at $1001 writes the same three registers each time: frequency high byte $20, volume
// $0F and control $81, which is the noise waveform with the gate on. The gate is never cleared, so
// the note is held throughout. The three runs then check the warning when quiet, when verbose, and
// with the noise kept.
TEST_F(ConvertCommand, AFileWithoutNotesIsWrittenWithAWarning) {
    // One held note of pure noise: below noise mode 3 it has no channel.
    const fixtures::Bytes file = fixtures::codePsid(
        {
            0x60,                          // $1000 RTS
            0xA9, 0x20, 0x8D, 0x01, 0xD4,  // $1001 LDA #$20; STA $D401
            0xA9, 0x0F, 0x8D, 0x18, 0xD4,  //       LDA #$0F; STA $D418
            0xA9, 0x81, 0x8D, 0x04, 0xD4,  //       LDA #$81; STA $D404
            0x60,                          //       RTS
        },
        "Noise Only");
    {
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before the program opens the file.
        std::ofstream(path("noise.sid"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const std::string output = path("noise_subtune1.mid");
    // The warning is kept in two parts because -v puts the title and song number between the path
    // and the reason.
    const std::string warning = "resonote: warning: " + output;
    const std::string reason = ": no notes; its notes are noise sounds, which Noise_Mode=3 keeps\n";

    const cli::Result quiet = convert({"-q", "--seconds", "2", path("noise.sid")});
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_TRUE(fs::exists(output));
    EXPECT_NE(quiet.err.find(warning + reason), std::string::npos) << quiet.err;

    // -f is needed from here on, as the first run has already written the output.
    const cli::Result verbose = convert({"-q", "-v", "-f", "--seconds", "2", path("noise.sid")});
    EXPECT_EQ(verbose.exitStatus, 0);
    EXPECT_NE(verbose.err.find(warning + " (Noise Only, song 1)" + reason), std::string::npos) << verbose.err;

    const cli::Result kept = convert({"-q", "-f", "--seconds", "2", "--set", "Noise_Mode=3", path("noise.sid")});
    EXPECT_EQ(kept.exitStatus, 0);
    EXPECT_EQ(kept.err.find("warning"), std::string::npos) << kept.err;
}

TEST_F(ConvertCommand, VerboseReportsWhatMachineTimeDidForAnRsidTune) {
    // Init installs a handler through $0314 that steps voice 1 and ends
    // through $EA31; CIA 1 timer A (the KERNAL's 60 Hz) calls it.
    fixtures::PsidFields fields;
    fields.magic = "RSID";
    // A load address of 0 means that the first two data bytes hold it, low byte first: 0x00, 0x10
    // is $1000. A play address of 0 means that the tune installs its own interrupt handler.
    fields.loadAddress = 0;
    fields.playAddress = 0;
    fields.songs = fields.startSong = 1;
    fields.speed = 0;
    fields.relocStartPage = fields.relocPageCount = 0;
    fields.reserved = 0;
    fixtures::Bytes data{0x00, 0x10,                                            // load address $1000
                         0x78, 0xA9, 0x00, 0x8D, 0x14, 0x03, 0xA9, 0x11, 0x8D,  // SEI; $0314 = $1100
                         0x15, 0x03, 0x58, 0x60};                               // CLI; RTS
    // The padding places the handler: after the 2 address bytes come 0x100 bytes from $1000, so
    // what is appended next lands at $1100, the address init stored in $0314.
    data.resize(2 + 0x100, 0);
    const fixtures::Bytes handler{0xE6, 0x02, 0xA5, 0x02, 0x8D, 0x01, 0xD4, 0xA9,
                                  0x11, 0x8D, 0x04, 0xD4, 0x4C, 0x31, 0xEA};  // INC $02; $D401 = $02; $D404 = $11
    data.insert(data.end(), handler.begin(), handler.end());
    const fixtures::Bytes file = fixtures::psidFile(fields, data);
    std::ofstream(path("machine.sid"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    // The report is asked for with -v and appears although -q is given too. It goes to stdout,
    // unlike the warnings.
    const cli::Result result = convert({"-q", "-v", "-t", "--seconds", "2", path("machine.sid")});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Two seconds at about 60 Hz make close to 120 handler calls, of which 119 count as frames.
    // Zero at video frames shows that no frame had to be taken there instead.
    EXPECT_NE(result.out.find("Machine time: 119 frames at interrupt handler ends, 0 at video frames; "),
              std::string::npos)
        << result.out;
    // The handler returned by itself each time, well before the limit on its instructions.
    EXPECT_NE(result.out.find("0 handlers cut off after 200000 instructions"), std::string::npos) << result.out;
}
