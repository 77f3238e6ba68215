// `resonote convert` and the user's files: a failed write is a failure and
// leaves nothing, outputs appear whole or not at all (also when the run is
// interrupted), odd files never block, the input is never overwritten, the
// halves of a pair are one tune, and messages say what happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_runner.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kTone = std::string(RESONOTE_TEST_DATA_DIR) + "/test_tone.sid";
const std::string kSharedTunes = RESONOTE_SHARED_TUNES_DIR;
// A hang would otherwise last until the test's own time limit.
const cli::RunSetup kBounded{{}, "timeout 60"};

using cli::contains;
using cli::readFile;

cli::Result convert(std::vector<std::string> arguments, const cli::RunSetup& setup = kBounded) {
    arguments.insert(arguments.begin(), {"convert", "--no-settings"});
    return cli::run(arguments, {}, setup);
}

// The names in a folder, temporary files included.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The test tone as a data file and its MELODEX info file: a pair.
void writePair(const fixtures::ScratchFolder& folder, const std::string& base) {
    const std::string tone = readFile(kTone);
    folder.write(base + ".dat", tone.substr(0x7C));  // the load address and the code
    folder.write(base + ".inf",
                 "MELODEX INFOFILE\nADDRESS=0000,1000,101f\nSONGS=1,1\nSPEED=00000000\nNAME=Pair\nAUTHOR=A\n"
                 "COPYRIGHT=C\n");
}

TEST(OutputSafety, AFullDeviceIsAFailureWithTheSystemsReason) {
    for (const char* kind : {"--verbose", "--text"}) {
        const cli::Result result = convert({"-q", "-f", "--seconds", "1", kind, "-o", "/dev/full", kTone});
        EXPECT_EQ(result.exitStatus, 1) << kind;
        EXPECT_EQ(result.err, "resonote: " + kTone + ": Could not write file: /dev/full: No space left on device\n")
            << kind;
    }
}

TEST(OutputSafety, AFullDiskLeavesNoCutOffFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    fixtures::ScratchFolder folder;
    const fs::path disk = folder.path() / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    fs::copy_file(kTone, disk / "a.sid");
    // 20 s of text dump do not fit in 16 KiB (a MIDI file of the tone would:
    // /dev/full stands for a full disk there).
    const cli::Result result = convert({"-q", "--seconds", "20", "--text", (disk / "a.sid").string()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_TRUE(contains(result.err, "No space left on device")) << result.err;
    EXPECT_EQ(namesIn(disk), std::vector<std::string>{"a.sid"});  // nothing cut off, no temporary file
    ::umount(disk.c_str());
}

TEST(OutputSafety, AnInterruptedRunLeavesNoFile) {
    // One job runs on the main thread, where a signal handler removes the
    // temporary file; two jobs at once run on threads, and a thread waiting
    // for the signal removes them.
    struct Case {
        std::vector<std::string> tunes;
        std::vector<std::string> jobs;
    };
    const Case cases[] = {{{"long.sid"}, {}}, {{"long.sid", "other.sid"}, {"-j", "2"}}};
    for (const Case& c : cases) {
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::to_string(c.tunes.size()) + " jobs, signal " + std::to_string(signal));
            fixtures::ScratchFolder folder;
            std::vector<std::string> arguments = {"convert", "--no-settings", "-q", "-t", "--seconds", "80000"};
            arguments.insert(arguments.end(), c.jobs.begin(), c.jobs.end());
            for (const std::string& name : c.tunes) arguments.push_back(folder.write(name, readFile(kTone)));
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // A day of song: long enough to be interrupted in its first pass.
                const std::string bin = std::string(RESONOTE_BIN_DIR) + "/resonote";
                std::vector<char*> argv = {const_cast<char*>(bin.c_str())};
                for (std::string& argument : arguments) argv.push_back(argument.data());
                argv.push_back(nullptr);
                ::execv(bin.c_str(), argv.data());
                ::_exit(127);
            }
            // Wait (at most a minute) until every temporary file is there.
            std::size_t started = 0;
            for (int i = 0; i < 600 && started < c.tunes.size(); ++i) {
                started = 0;
                for (const std::string& name : namesIn(folder.path()))
                    if (name.find("_subtune1.txt.part-") != std::string::npos) ++started;
                if (started < c.tunes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            EXPECT_EQ(started, c.tunes.size());
            ::kill(child, signal);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(namesIn(folder.path()), c.tunes);
        }
    }
}

TEST(OutputSafety, AFailedRunLeavesTheNameFreeForTheNext) {
    fixtures::ScratchFolder folder;
    const std::string tune = folder.write("a.sid", readFile(kTone));
    // More frames than fit in memory: fails before the first frame.
    EXPECT_EQ(convert({"-q", "-t", "--seconds", "86400", tune}).exitStatus, 1);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"a.sid"});
    EXPECT_EQ(convert({"-q", "-t", "--seconds", "1", tune}).exitStatus, 0);  // not "File already exists"
}

TEST(OutputSafety, OddFilesNeverBlock) {
    fixtures::ScratchFolder folder;
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string tune = folder.write("a.sid", readFile(kTone));
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    writePair(folder, "pair");
    fs::remove(folder.path() / "pair.inf");
    ASSERT_EQ(::mkfifo((folder.path() / "pair.inf").c_str(), 0600), 0);
    const Case cases[] = {
        {{fifo.string()}, fifo.string() + ": ERROR: Not a regular file"},
        {{(folder.path() / "pair.dat").string()},
         (folder.path() / "pair.dat").string() + ": ERROR: Could not determine file format"},
        {{"--songlengths", fifo.string(), tune}, fifo.string() + ": Failed to open fifo: not a regular file"},
        {{"-f", "-o", fifo.string(), tune},
         tune + ": Could not create file: " + fifo.string() + ": not a regular file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"-q", "--seconds", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const cli::Result result = convert(arguments);
        EXPECT_EQ(result.exitStatus, 1) << c.message << "\n" << result.err;  // 124 would be the timeout
        EXPECT_TRUE(contains(result.err, "resonote: " + c.message)) << result.err;
    }
}

TEST(OutputSafety, TheInputIsNeverOverwritten) {
    fixtures::ScratchFolder folder;
    const std::string tune = folder.write("a.sid", readFile(kTone));
    writePair(folder, "p");
    const std::string info = readFile(folder.path() / "p.inf");
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {tune, tune},
        {(folder.path() / "p.dat").string(), (folder.path() / "p.inf").string()},
        {(folder.path() / "p.inf").string(), (folder.path() / "p.dat").string()},
    };
    for (const auto& c : cases) {
        const std::string before = readFile(c.output);
        const cli::Result result = convert({"-q", "-f", "--seconds", "1", "-o", c.output, c.input});
        EXPECT_EQ(result.exitStatus, 1) << c.output;
        EXPECT_TRUE(contains(result.err, "the output " + c.output + " is the tune's own file")) << result.err;
        EXPECT_EQ(readFile(c.output), before) << c.output;
    }
}

TEST(OutputSafety, BothHalvesOfAPairAreOneTune) {
    fixtures::ScratchFolder folder;
    writePair(folder, "X");
    const cli::Result result =
        convert({"--seconds", "1", (folder.path() / "X.dat").string(), (folder.path() / "X.inf").string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(cli::lines(result.out), std::vector<std::string>{(folder.path() / "X_subtune1.mid").string()});
    EXPECT_EQ(cli::lines(result.err).size(), 1u) << result.err;  // the summary only

    const fs::path sidplayer = fs::path(kSharedTunes) / "vice_testprogs/vsid/tunes";
    if (!fs::is_regular_file(sidplayer / "Star_Wars.str")) GTEST_SKIP() << "no shared tunes at " << kSharedTunes;
    fs::copy_file(sidplayer / "Star_Wars.mus", folder.path() / "Star_Wars.mus");
    fs::copy_file(sidplayer / "Star_Wars.str", folder.path() / "Star_Wars.str");
    // The stereo half first: still converted once, through the .mus.
    const cli::Result mus = convert({"-v", "--seconds", "1", (folder.path() / "Star_Wars.str").string(),
                                     (folder.path() / "Star_Wars.mus").string()});
    EXPECT_EQ(mus.exitStatus, 0) << mus.err;
    EXPECT_EQ(cli::lines(mus.out).front(), (folder.path() / "Star_Wars_subtune1.mid").string());
    EXPECT_TRUE(contains(mus.err, "Star_Wars.str: converted through ")) << mus.err;
}

TEST(OutputSafety, MessagesSayWhatHappened) {
    fixtures::ScratchFolder folder;
    const std::string tune = folder.write("a.sid", readFile(kTone));
    // A PSID header with 70,000 data bytes: more than the C64's memory.
    std::string big = readFile(kTone).substr(0, 0x7C);
    big += std::string("\x00\x10", 2) + std::string(70000, '\0');
    const std::string bigTune = folder.write("big.sid", big);
    const std::string missing = (folder.path() / "missing.sid").string();
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {{bigTune}, 1, bigTune + ": ERROR: Music data size exceeds C64 memory"},
        {{missing}, 1, missing + ": ERROR: No such file or directory"},
        {{"-o", (folder.path() / "no/such/x.mid").string(), tune},
         1,
         tune + ": Could not create file: " + (folder.path() / "no/such/x.mid").string() +
             ": No such file or directory"},
        {{"--songlengths", (folder.path() / "HVSC.md5").string(), tune},
         1,
         (folder.path() / "HVSC.md5").string() + ": Failed to open HVSC.md5: No such file or directory"},
        {{"-t", "-o", (folder.path() / "x.mid").string(), tune},
         0,
         "warning: " + (folder.path() / "x.mid").string() + ": a text dump (--text) goes to a .mid name"},
        {{"-j", "0", tune}, 2, "--jobs: Value 0 not in range 1 to 1024"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"-q", "--seconds", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const cli::Result result = convert(arguments);
        EXPECT_EQ(result.exitStatus, c.status) << c.message << "\n" << result.err;
        EXPECT_TRUE(contains(result.err, "resonote: " + c.message + "\n")) << result.err;
    }
}

TEST(OutputSafety, AWorkerThreadThatCannotStartIsNoCrash) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than this test allows";
#endif
    fixtures::ScratchFolder folder;
    // Names built by appending: GCC 12 warns wrongly (-Wrestrict) about
    // "t" + std::to_string(i) + ".sid".
    const auto name = [](int i, const char* suffix) {
        std::string text = "t";
        text += std::to_string(i);
        text += suffix;
        return text;
    };
    std::vector<std::string> arguments = {"-q", "-t", "--seconds", "1", "-j", "8"};
    for (int i = 0; i < 8; ++i) arguments.push_back(folder.write(name(i, ".sid"), readFile(kTone)));
    // Threads get stacks of the stack limit's size: with 700 MB stacks in
    // 1 GB of address space at most one more thread can start.
    const cli::Result result = convert(arguments, {{}, "ulimit -v 1000000; ulimit -s 700000;"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;  // not 134 (terminate)
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(fs::exists(folder.path() / name(i, "_subtune1.txt"))) << i;
}

}  // namespace
