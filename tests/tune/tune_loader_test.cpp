// The loader around the format readers: reading files, PowerPacker input,
// detection order, the companion-file search, song selection and placing the
// data in C64 memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "tune/powerpacker_test_packer.h"
#include "tune/tune.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

using fixtures::Bytes;
using fixtures::PsidFields;
using fixtures::psidFile;

// Drives Tune::open from the file system up to a loaded tune, then song selection and the copy
// into a 64 KiB memory image. Tests write their files to a scratch folder, open one of them and
// check the status text and the record. The companion tests use PairTune, which replaces the
// two-file readers with simple prefix checks, so they depend on the search and not on real info
// file contents; PSID recognition stays the loader's own. Selecting a song and placing data both
// need a successful open first.
constexpr char kUnknown[] = "ERROR: Could not determine file format";
// Unlike kUnknown, this means the opened file was accepted as an info file, but none of the names
// tried for its data led to a usable file.
constexpr char kNoDataFile[] = "ERROR: Did not find the corresponding data file";

// The length test has to come first: std::equal with three iterators reads as many bytes as the
// prefix has, whether or not they exist.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Stands in for the two-file readers: a file beginning "INFO" is an info
// file and one beginning "ICON" an icon; both take any data file. It records
// every data/companion pair it was offered.
class PairTune : public Tune {
public:
    using Tune::makeCompanionName;

    // The pair is recorded before the answer is worked out, so refused pairs show up in `offered`
    // too.
    bool readInfoFile(std::span<const std::uint8_t> data, std::span<const std::uint8_t> info) override {
        offered.emplace_back(std::string(data.begin(), data.end()), std::string(info.begin(), info.end()));
        return startsWith(info, "INFO");
    }
    // Looks at the icon alone and records nothing; `offered` tells about calls of readInfoFile.
    bool readIcon(std::span<const std::uint8_t>, std::span<const std::uint8_t> icon) override {
        return startsWith(icon, "ICON");
    }

    // Data first, companion second, in the order of the calls. Nothing clears the list between two
    // opens of the same object.
    std::vector<std::pair<std::string, std::string>> offered;
};

TEST(TuneLoader, ReportsFilesThatCannotBeRead) {
    fixtures::ScratchFolder folder;
    const std::string empty = folder.write("empty.sid", Bytes{});
    // A folder with a tune's extension: the name alone must not get it treated as a file.
    std::filesystem::create_directory(folder.path() / "folder.sid");
    struct Case {
        std::string path;
        const char* status;
    };
    const Case cases[] = {
        {empty, "ERROR: File is empty"},
        {(folder.path() / "missing.sid").string(), "ERROR: No such file or directory"},
        {(folder.path() / "folder.sid").string(), "ERROR: Not a regular file"},
        {"", "ERROR: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Tune tune;
        EXPECT_FALSE(tune.open(c.path));
        EXPECT_FALSE(tune.ok());
        EXPECT_STREQ(tune.statusText(), c.status);
        EXPECT_STREQ(tune.info().formatName, "N/A");
        EXPECT_TRUE(tune.cachedData().empty());
    }
}

TEST(TuneLoader, ReportsAnUnreadableFile) {
    // Root may read a file with no permission bits, so the open would succeed and the test would
    // fail for no good reason.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not stop root";
    }
    fixtures::ScratchFolder folder;
    const std::string path = folder.write("locked.sid", psidFile(PsidFields{}));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    Tune tune;
    EXPECT_FALSE(tune.open(path));
    EXPECT_STREQ(tune.statusText(), "ERROR: Permission denied");
}

TEST(TuneLoader, AFifoIsNeverOpenedForReading) {
    // Opening a FIFO without a writer would block forever.
    fixtures::ScratchFolder folder;
    const std::string fifo = (folder.path() / "fifo.sid").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Tune tune;
    // A loader that opened the FIFO would hang here instead of failing the check, so a test run
    // that stops at this point is the symptom to look for.
    EXPECT_FALSE(tune.open(fifo));
    EXPECT_STREQ(tune.statusText(), "ERROR: Not a regular file");
    // Nor as the companion of a data file: it is passed over like a missing one.
    const std::string data = folder.write("pair.dat", fixtures::Bytes{0x00, 0x10, 0x60});
    ASSERT_EQ(::mkfifo((folder.path() / "pair.inf").c_str(), 0600), 0);
    EXPECT_FALSE(tune.open(data));
    EXPECT_STREQ(tune.statusText(), "ERROR: Could not determine file format");
}

TEST(TuneLoader, AFileTooLargeForATuneIsDeclinedUnread) {
    fixtures::ScratchFolder folder;
    // The content starts as a valid PSID file, so the size, one byte over the limit, is the only
    // ground for declining it.
    const std::string path = folder.write("huge.sid", psidFile(PsidFields{}));
    // Sparse: the size is there without the bytes, and nothing reads them.
    std::filesystem::resize_file(path, Tune::maxFileSize + 1);
    Tune tune;
    EXPECT_FALSE(tune.open(path));
    EXPECT_STREQ(tune.statusText(), "ERROR: File larger than 64 MiB; not a tune");
}

TEST(TuneLoader, UnknownFileWithoutCompanionIsNotATune) {
    fixtures::ScratchFolder folder;
    Tune tune;
    EXPECT_FALSE(tune.open(folder.write("notes.txt", std::string("just some text\n"))));
    EXPECT_STREQ(tune.statusText(), kUnknown);
    EXPECT_STREQ(tune.info().formatName, "N/A");
}

TEST(TuneLoader, FailedOpenLeavesAnEmptyTune) {
    fixtures::ScratchFolder folder;
    Tune tune(folder.write("good.sid", psidFile(PsidFields{})));
    ASSERT_TRUE(tune.ok());
    // The same object is opened again, so nothing of the tune loaded before may remain: no texts,
    // song count, file name or cached bytes.
    EXPECT_FALSE(tune.open(folder.write("bad.sid", Bytes{1, 2, 3})));
    const TuneInfo& info = tune.info();
    EXPECT_STREQ(info.formatName, "N/A");
    EXPECT_EQ(info.songCount, 0);
    EXPECT_EQ(info.title, nullptr);
    EXPECT_EQ(info.dataFileName, "");
    EXPECT_TRUE(tune.cachedData().empty());
    EXPECT_EQ(tune.selectSong(1), 0);  // nothing to select, and no crash
    std::array<std::uint8_t, c64MemorySize> memory{};
    EXPECT_FALSE(tune.placeInMemory(memory));
}

TEST(TuneLoader, PowerPackedTuneLoadsLikeTheUnpackedOne) {
    const Bytes plain = psidFile(PsidFields{});
    // The table is stored in the packed file, and both must unpack to the same bytes.
    for (const auto& table : {pptest::kFast, pptest::kBest}) {
        pptest::PackOptions options;
        options.table = table;
        fixtures::ScratchFolder folder;
        Tune tune;
        ASSERT_TRUE(tune.open(folder.write("packed.sid", pptest::pack(plain, options))));
        EXPECT_STREQ(tune.statusText(), "No errors");
        EXPECT_STREQ(tune.info().formatName, "PlaySID one-file format (PSID)");
        // The length and the cached bytes are those of the unpacked file, so later steps can use
        // offsets as if it had never been packed.
        EXPECT_EQ(tune.info().dataFileLength, plain.size());
        const auto cached = tune.cachedData();
        EXPECT_TRUE(std::equal(cached.begin(), cached.end(), plain.begin(), plain.end()));
    }
}

TEST(TuneLoader, DamagedPowerPackerFileReportsTheDecoderMessage) {
    const Bytes packed = pptest::pack(psidFile(PsidFields{}));
    // Keeping the signature, the table and the last four bytes means the file is still recognised
    // as PowerPacker data. The decoder then fails for want of a stream, and its own message must
    // reach the status text.
    Bytes damaged(packed.begin(), packed.begin() + 8);              // signature and table
    damaged.insert(damaged.end(), packed.end() - 4, packed.end());  // no stream
    fixtures::ScratchFolder folder;
    Tune tune;
    EXPECT_FALSE(tune.open(folder.write("damaged.sid", damaged)));
    EXPECT_STREQ(tune.statusText(), "PowerPacker: Packed data is corrupt");
    EXPECT_STREQ(tune.info().formatName, "N/A");
}

TEST(TuneLoader, UnknownPowerPackerTableIsReadRaw) {
    // The signature is right, but 1, 2, 3, 4 is not a table the decoder knows.
    Bytes file = {'P', 'P', '2', '0', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    fixtures::ScratchFolder folder;
    PairTune tune;
    // The companion info file is offered the file unchanged, header included.
    folder.write("raw.sid", std::string("INFO"));
    ASSERT_TRUE(tune.open(folder.write("raw.prg", file)));
    // This has to stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_FALSE(tune.offered.empty());
    EXPECT_EQ(tune.offered.back().first, std::string(file.begin(), file.end()));
    EXPECT_EQ(tune.info().dataFileLength, file.size());
}

TEST(CompanionSearch, CompanionNamesReplaceTheFileNamesExtension) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // The last '.' after the last '/' starts the extension: "tune.old.sid" loses just ".sid". A
    // name without one gets the new extension appended, and an empty extension leaves the bare
    // name.
    const Case cases[] = {
        {"music/tune.dat", ".sid", "music/tune.sid"},
        {"music/tune.dat", "", "music/tune"},
        {"music/TUNE", ".INFO", "music/TUNE.INFO"},
        {"tune.old.sid", ".inf", "tune.old.inf"},
        // A '.' in a folder name does not start an extension.
        {"my.music/TUNE", ".sid", "my.music/TUNE.sid"},
        {"v1.0/tunes/TUNE", "", "v1.0/tunes/TUNE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PairTune::makeCompanionName(c.path, c.extension), c.expected) << c.path;
    }
}

TEST(CompanionSearch, DataFileFindsItsInfoFile) {
    fixtures::ScratchFolder folder;
    // The folder has a dot in its name and the data file has none, so cutting at the last dot of
    // the whole path would look for "my.inf" in the wrong place.
    folder.write("my.music/TUNE.inf", std::string("INFO"));
    PairTune tune;
    ASSERT_TRUE(tune.open(folder.write("my.music/TUNE", std::string("C64 DATA"))));
    EXPECT_STREQ(tune.statusText(), "No errors");
    EXPECT_EQ(tune.info().dataFileName, "TUNE");
    EXPECT_EQ(tune.info().infoFileName, "TUNE.inf");
    EXPECT_EQ(tune.info().directory, (folder.path() / "my.music").string() + "/");
    // PairTune's reader sets no song count, so the loader itself has to raise 0 to one song and
    // make it the default.
    EXPECT_EQ(tune.info().songCount, 1);
    EXPECT_EQ(tune.info().defaultSong, 1);
}

TEST(CompanionSearch, IconFileIsTriedAfterTheInfoFile) {
    fixtures::ScratchFolder folder;
    // "ICON" fails the info file check, so the tune can only load through readIcon. The icon's
    // name is then reported as infoFileName.
    folder.write("tune.info", std::string("ICON"));
    PairTune tune;
    ASSERT_TRUE(tune.open(folder.write("tune", std::string("C64 DATA"))));
    EXPECT_EQ(tune.info().infoFileName, "tune.info");
}

TEST(CompanionSearch, InfoFileTakesTheFirstDataFileInListOrder) {
    struct Case {
        std::vector<std::string> others;
        std::string expected;
    };
    // The choice follows the loader's fixed list, not the order in which the files were created.
    // The last row needs a file system that tells upper from lower case; otherwise both names
    // would be one file.
    const Case cases[] = {
        {{"tune.prg", "tune.dat"}, "tune.dat"},
        {{"tune.prg", "tune.inf"}, "tune.inf"},  // ".inf" comes before ".prg"
        {{"tune.DATA", "tune"}, "tune"},         // the bare name comes early
        {{"tune.c64", "tune.C64"}, "tune.c64"},
    };
    for (const Case& c : cases) {
        fixtures::ScratchFolder folder;
        for (const std::string& name : c.others) {
            // The file's own name goes into its contents, so the cached size below reflects the
            // chosen file: "data of tune.dat" has 16 bytes, "data of tune" 12.
            folder.write(name, "data of " + name);
        }
        PairTune tune;
        ASSERT_TRUE(tune.open(folder.write("tune.sid", std::string("INFO"))));
        EXPECT_EQ(tune.info().dataFileName, c.expected);
        EXPECT_EQ(tune.info().infoFileName, "tune.sid");
        EXPECT_EQ(tune.cachedData().size(), ("data of " + c.expected).size());
    }
}

TEST(CompanionSearch, SkipsEmptyFilesFoldersAndTheFileItself) {
    fixtures::ScratchFolder folder;
    // The empty tune.dat and the folder tune.inf both come before ".prg" in the search, as the
    // previous test shows. Ending up at tune.prg therefore means that both were passed over.
    folder.write("tune.dat", Bytes{});
    std::filesystem::create_directory(folder.path() / "tune.inf");
    folder.write("tune.prg", std::string("C64 DATA"));
    PairTune tune;
    ASSERT_TRUE(tune.open(folder.write("tune.SID", std::string("INFO"))));
    EXPECT_EQ(tune.info().dataFileName, "tune.prg");
    // PairTune accepts any data, so an info file paired with itself would load and hide the
    // mistake. The recorded pairs are checked for that reason.
    for (const auto& [data, info] : tune.offered) {
        EXPECT_NE(data, "INFO") << "the info file was offered as its own data file";
    }
}

TEST(CompanionSearch, InfoFileWithoutDataFileFails) {
    fixtures::ScratchFolder folder;
    PairTune tune;
    EXPECT_FALSE(tune.open(folder.write("tune.sid", std::string("INFO"))));
    EXPECT_STREQ(tune.statusText(), kNoDataFile);
    EXPECT_STREQ(tune.info().formatName, "N/A");
}

TEST(CompanionSearch, PsidFileIsNeverTakenAsDataFile) {
    fixtures::ScratchFolder folder;
    // This companion would be accepted with any data file. That `offered` stays empty shows that a
    // recognised PSID file ends the detection before the search begins.
    folder.write("tune.inf", std::string("INFO"));
    PairTune tune;
    ASSERT_TRUE(tune.open(folder.write("tune.sid", psidFile(PsidFields{}))));
    EXPECT_EQ(tune.info().infoFileName, "");
    EXPECT_TRUE(tune.offered.empty());
}

TEST(SongSelection, DefaultAndTooHighSongs) {
    fixtures::ScratchFolder folder;
    PsidFields fields;
    fields.songs = 5;
    fields.startSong = 3;
    // 0x04 is bit 2, and bit n belongs to song n + 1.
    fields.speed = 0x04;  // song 3 on the CIA timer
    Tune tune;
    ASSERT_TRUE(tune.open(folder.write("t.sid", psidFile(fields))));
    EXPECT_STREQ(tune.info().speedText, "N/A");

    // 0 asks for the default song, and the number actually selected is returned.
    EXPECT_EQ(tune.selectSong(0), 3);
    EXPECT_STREQ(tune.statusText(), "No errors");
    EXPECT_EQ(tune.info().currentSong, 3);
    EXPECT_EQ(tune.info().songSpeed, 60);
    EXPECT_STREQ(tune.info().speedText, "CIA 1 Timer A");

    EXPECT_EQ(tune.selectSong(1), 1);
    EXPECT_STREQ(tune.info().speedText, "VBI");
    EXPECT_EQ(tune.info().songSpeed, 0);

    // Just above the count, a number that would turn into song 1 if cut to eight bits, and the
    // largest possible value.
    for (const std::uint16_t tooHigh : {std::uint16_t{6}, std::uint16_t{257}, std::uint16_t{65535}}) {
        // A new tune each time starts without a selected song or an earlier warning, so the checks
        // below see the effect of this one call.
        Tune fresh;
        ASSERT_TRUE(fresh.open(folder.write("t.sid", psidFile(fields))));
        // Too high a number selects the default song 3, not the last song 5.
        EXPECT_EQ(fresh.selectSong(tooHigh), 3);
        EXPECT_STREQ(fresh.statusText(), "WARNING: Selected song number was too high");
        EXPECT_TRUE(fresh.ok());  // a warning, not a failure
        EXPECT_EQ(fresh.info().currentSong, 3);
    }
}

TEST(SongSelection, TheCopyOfTheRecordHasTheSelectedSong) {
    fixtures::ScratchFolder folder;
    Tune tune;
    ASSERT_TRUE(tune.open(folder.write("t.sid", psidFile(PsidFields{}))));
    // The default speed word 0x00000002 has bit 0 clear, so song 1 runs on the VBI.
    tune.selectSong(1);
    EXPECT_EQ(tune.info().songClock, 1);
    EXPECT_EQ(tune.info().songSpeed, 0);
    EXPECT_STREQ(tune.info().speedText, "VBI");
    // The copy is made after the selection and must include the fields that selectSong filled in.
    TuneInfo copy;
    EXPECT_TRUE(tune.getInfo(copy));
    EXPECT_EQ(copy.currentSong, 1);
    EXPECT_EQ(copy.songClock, 1);
    EXPECT_STREQ(copy.speedText, "VBI");
}

TEST(PlaceInMemory, CopiesTheDataToItsLoadAddress) {
    fixtures::ScratchFolder folder;
    Tune tune;
    ASSERT_TRUE(tune.open(folder.write("t.sid", psidFile(PsidFields{}))));
    std::array<std::uint8_t, c64MemorySize> memory{};
    // A fill value that does not occur in the sample data shows up stray writes: the bytes at
    // $0FFF and $100A, on either side of the ten copied ones, must keep it.
    memory.fill(0xEE);
    ASSERT_TRUE(tune.placeInMemory(memory));
    const Bytes data = fixtures::sampleData();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.begin() + 0x1000));
    EXPECT_EQ(memory[0x0FFF], 0xEE);
    EXPECT_EQ(memory[0x1000 + data.size()], 0xEE);
}

TEST(PlaceInMemory, DataBeyondFFFFWrapsToZero) {
    PsidFields fields;
    fields.loadAddress = 0xFF00;
    Bytes data(300);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // 7 is odd, so 256 neighbouring bytes all differ, and data copied to a shifted position
        // would not match.
        data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    fixtures::ScratchFolder folder;
    Tune tune;
    ASSERT_TRUE(tune.open(folder.write("t.sid", psidFile(fields, data))));
    std::array<std::uint8_t, c64MemorySize> memory{};
    ASSERT_TRUE(tune.placeInMemory(memory));
    // From $FF00 there is room for 256 bytes up to $FFFF. The other 300 - 256 = 44 go to
    // $0000-$002B, and $002C keeps its zero.
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 256, memory.begin() + 0xFF00));
    EXPECT_TRUE(std::equal(data.begin() + 256, data.end(), memory.begin()));  // $0000-$002B
    EXPECT_EQ(memory[0x002C], 0);
}

TEST(PlaceInMemory, RefusesMoreThan64KiB) {
    for (const std::size_t size : {std::size_t{65536}, std::size_t{65537}}) {
        PsidFields fields;
        // At $0801 both sizes run past $FFFF. 65536 bytes still fit because the copy wraps round,
        // so it is the size that decides and not the end address.
        fields.loadAddress = 0x0801;
        fixtures::ScratchFolder folder;
        Tune tune;
        // Opening succeeds for both sizes; the limit is applied when the data is placed in memory.
        ASSERT_TRUE(tune.open(folder.write("big.sid", psidFile(fields, Bytes(size, 0x60)))));
        std::array<std::uint8_t, c64MemorySize> memory{};
        const bool fits = size <= 65536;
        EXPECT_EQ(tune.placeInMemory(memory), fits) << size;
        // The refusal also changes the tune's own state: ok() turns false, although the file had
        // loaded without error.
        EXPECT_EQ(tune.ok(), fits);
        if (!fits) {
            EXPECT_STREQ(tune.statusText(), "ERROR: Music data size exceeds C64 memory");
        }
    }
}

}  // namespace
