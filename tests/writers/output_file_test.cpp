// OutputFile: the bytes reach the final name only on commit, every failure
// leaves nothing behind, and odd outputs never block.
#include "writers/output_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/scratch_folder.h"

namespace resonote {
namespace {

namespace fs = std::filesystem;

// Each test gets an empty folder of its own and judges an OutputFile from outside: by the names in
// that folder, the bytes under the final name and the error text. The usual path is open, write to
// the stream, then commit, whose argument says whether an existing file may be replaced. Leaving
// out the commit, by destruction, discard or the end of the process, must leave the folder as it
// was. The last two tests run in a child process and report through its exit code.
class OutputFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The test's name is the last path element, so tests of this fixture don't see each
        // other's files.
        folder_ =
            fixtures::processFolder() / "output_file" / testing::UnitTest::GetInstance()->current_test_info()->name();
        // A run that ended before TearDown may have left files here, and the exact comparisons
        // with names() would then fail. A folder that doesn't exist is no error for remove_all.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    // Lists every kind of entry, names with a leading dot included, so a leftover temporary file
    // shows up. Directory order is unspecified, hence the sort before comparing.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(folder_)) result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }
    static std::string contents(const std::string& file) { return readFile(file); }
    // The unnamed stream is destroyed at the end of the statement, which closes the file, so the
    // text is readable by the next line.
    static void put(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    fs::path folder_;
};

TEST_F(OutputFileTest, TheNameHoldsTheFileOnlyAfterCommit) {
    OutputFile file;
    ASSERT_TRUE(file.open(path("a.mid"))) << file.error();
    file.stream() << "MThd";
    // The length is given because the data starts with a zero byte, at which << would stop.
    file.stream().write("\0\1", 2);
    // Meanwhile only a temporary file with a recognisable name exists.
    const std::vector<std::string> during = names();
    ASSERT_EQ(during.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(during[0].rfind(".a.mid.part-", 0), 0u) << during[0];
    ASSERT_TRUE(file.commit(false)) << file.error();
    EXPECT_EQ(names(), std::vector<std::string>{"a.mid"});
    EXPECT_EQ(contents(path("a.mid")), std::string("MThd\0\1", 6));
}

TEST_F(OutputFileTest, AFileGivenUpLeavesNothing) {
    {
        OutputFile file;
        ASSERT_TRUE(file.open(path("a.mid")));
        file.stream() << "half";
    }  // destroyed without commit
    OutputFile discarded;
    ASSERT_TRUE(discarded.open(path("b.mid")));
    discarded.stream() << "half";
    discarded.discard();
    // discarded is still in scope here, so its file was removed by discard() and not by the
    // destructor.
    EXPECT_TRUE(names().empty());
}

TEST_F(OutputFileTest, TheRenameDecidesWhetherAnExistingFileIsReplaced) {
    put(path("a.mid"), "mine");
    OutputFile keep;
    ASSERT_TRUE(keep.open(path("a.mid")));
    keep.stream() << "new";
    EXPECT_FALSE(keep.commit(false));
    EXPECT_TRUE(keep.alreadyExists());
    EXPECT_EQ(keep.error(), "File exists");
    EXPECT_EQ(contents(path("a.mid")), "mine");
    // keep is still alive, so the refused commit itself removed the temporary file.
    EXPECT_EQ(names(), std::vector<std::string>{"a.mid"});

    OutputFile replace;
    ASSERT_TRUE(replace.open(path("a.mid")));
    replace.stream() << "new";
    EXPECT_TRUE(replace.commit(true));
    EXPECT_EQ(contents(path("a.mid")), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"a.mid"});
}

// Both files are open before either commits, so the name is free at both opens and the second is
// refused only at its commit. Their temporary files must also coexist without mixing contents.
TEST_F(OutputFileTest, TwoFilesRacingForOneNameCannotBothWin) {
    OutputFile first, second;
    ASSERT_TRUE(first.open(path("a.mid")));
    ASSERT_TRUE(second.open(path("a.mid")));
    first.stream() << "first";
    second.stream() << "second";
    EXPECT_TRUE(first.commit(false));
    EXPECT_FALSE(second.commit(false));
    EXPECT_EQ(contents(path("a.mid")), "first");
    EXPECT_EQ(names(), std::vector<std::string>{"a.mid"});
}

TEST_F(OutputFileTest, AFullDeviceIsAFailureWithTheSystemsReason) {
    OutputFile file;
    ASSERT_TRUE(file.open("/dev/full")) << file.error();
    file.stream() << std::string(100000, 'x');  // more than the buffer
    EXPECT_FALSE(file.commit(true));
    EXPECT_EQ(file.error(), "No space left on device");
    // The device node must survive the failed commit, neither removed nor replaced by a regular
    // file.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    OutputFile null;
    ASSERT_TRUE(null.open("/dev/null"));
    null.stream() << "gone";
    EXPECT_TRUE(null.commit(false));  // a device is written in place, never "exists"
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(OutputFileTest, OnlyRegularFilesAndDevicesAreOpened) {
    // Nobody reads this FIFO, so a plain blocking open for writing would hang the test.
    ASSERT_EQ(::mkfifo(path("fifo.mid").c_str(), 0600), 0);
    fs::create_directory(path("folder.mid"));
    for (const char* name : {"fifo.mid", "folder.mid"}) {
        OutputFile file;
        EXPECT_FALSE(file.open(path(name))) << name;  // and does not block
        EXPECT_EQ(file.error(), "not a regular file") << name;
    }
    OutputFile missing;
    EXPECT_FALSE(missing.open(path("no/such/folder/a.mid")));
    EXPECT_EQ(missing.error(), "No such file or directory");
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo.mid", "folder.mid"}));
}

TEST_F(OutputFileTest, TheFileGetsTheUsualPermissions) {
    // The mask belongs to the whole process, so the old one is kept and put back after the commit.
    // With 022, the usual 0666 becomes 0644; a file left at 0600 would fail.
    const mode_t mask = ::umask(022);
    OutputFile file;
    ASSERT_TRUE(file.open(path("a.mid")));
    ASSERT_TRUE(file.commit(false));
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(path("a.mid").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// std::exit doesn't destroy local objects, so file's destructor plays no part in the removal. Exit
// code 2 means the first open failed, 1 that a file remained or that an open after
// discardAllForExit was accepted.
TEST_F(OutputFileTest, AnInterruptedProgramLeavesNoTemporaryFile) {
    // In a child process: the set of temporary files is the process's own.
    EXPECT_EXIT(
        {
            OutputFile file;
            if (!file.open(path("a.mid"))) std::exit(2);
            file.stream() << "half";
            file.stream().flush();
            OutputFile::discardAllForExit();
            OutputFile later;
            const bool refused = !later.open(path("b.mid"));
            std::exit(names().empty() && refused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(names().empty());
}

// Three states meet the signal: first has flushed data, second is open but unwritten, done is
// committed and must stay. In a single thread raise returns only after the handler has run, so
// names() sees its result.
TEST_F(OutputFileTest, ASignalHandlerRemovesTheTemporaryFiles) {
    // In a child process: the handler of a program of one thread.
    EXPECT_EXIT(
        {
            sigset_t signals;
            sigemptyset(&signals);
            sigaddset(&signals, SIGUSR1);
            OutputFile::blockWhileChanging(signals);
            ::signal(SIGUSR1, [](int) { OutputFile::discardAllInSignalHandler(); });
            OutputFile first;
            OutputFile second;
            OutputFile done;
            if (!first.open(path("a.mid")) || !second.open(path("b.mid")) || !done.open(path("c.mid"))) std::exit(2);
            first.stream() << "half";
            first.stream().flush();
            if (!done.commit(false)) std::exit(3);
            ::raise(SIGUSR1);
            std::exit(names() == std::vector<std::string>{"c.mid"} ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(names(), std::vector<std::string>{"c.mid"});
}

}  // namespace
}  // namespace resonote
