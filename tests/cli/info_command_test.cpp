// `resonote info`, `--help` and `--version`, run as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

using json = nlohmann::ordered_json;

const std::string kFixture = std::string(RESONOTE_TEST_DATA_DIR) + "/test_tone.sid";

// "file" first: every record, also of a file that did not load, names it.
const std::vector<std::string> kInfoKeys = {
    "file",
    "formatName",
    "speedText",
    "loadAddress",
    "initAddress",
    "playAddress",
    "defaultSong",
    "songCount",
    "irqAddress",
    "currentSong",
    "songSpeed",
    "songClock",
    "needsMusPlayer",
    "playSidSpecific",
    "clock",
    "sidModel",
    "loadAddressRepeated",
    "relocStartPage",
    "relocPageCount",
    "reservedWord",
    "infoStringCount",
    "infoStrings",
    "title",
    "author",
    "copyright",
    "dataFileLength",
    "c64DataLength",
    "directory",
    "dataFileName",
    "infoFileName",
    "statusText",
    "rsid",
    "formatVersion",
    "sidCount",
    "sidAddresses",
    "sidModels",
    "ok",
};

// Parses the output of --json, which is one object per line and not one array. A line that is not
// valid JSON makes parse throw, which fails the calling test. The ordered json type keeps the keys
// as printed, so callers can compare their order too.
std::vector<json> jsonLines(const std::string& out) {
    std::vector<json> objects;
    for (const std::string& line : cli::lines(out)) {
        objects.push_back(json::parse(line));
    }
    return objects;
}

TEST(CommandLine, VersionAndHelp) {
    const cli::Result version = cli::run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // version number open.
    EXPECT_EQ(version.out.rfind("resonote ", 0), 0u) << version.out;

    const cli::Result help = cli::run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("info"), std::string::npos);

    const cli::Result infoHelp = cli::run({"info", "--help"});
    EXPECT_EQ(infoHelp.exitStatus, 0);
    EXPECT_NE(infoHelp.out.find("--json"), std::string::npos);
}

// Status 2 is kept for a wrong command line, apart from the 1 given when a file does not load. The
// message goes to the error stream and nothing to the output, so a script reading the output never
// takes it for a record. The first case has no arguments at all, the second a command without its
// file.
TEST(CommandLine, UsageErrorsExitWith2) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"info"},
        {"info", "--no-such-option", kFixture},
        {"no-such-command"},
    };
    for (const auto& arguments : cases) {
        const cli::Result result = cli::run(arguments);
        EXPECT_EQ(result.exitStatus, 2) << testing::PrintToString(arguments);
        EXPECT_FALSE(result.err.empty());
        EXPECT_TRUE(result.out.empty());
    }
}

// Compares the whole output line by line, so a new, missing or reordered field fails here. Values
// start after 21 characters, the width of the longest name, loadAddressRepeated, with its colon
// and a space. Further info strings are indented by the same 21, and an empty value such as
// infoFileName keeps its padding.
TEST(InfoCommand, ShowsAlignedFieldsForPeople) {
    const cli::Result result = cli::run({"info", kFixture});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> expected = {
        "file:                " + kFixture,
        "ok:                  yes",
        "formatName:          PlaySID one-file format (PSID)",
        "speedText:           VBI",
        "loadAddress:         $1000",
        "initAddress:         $1000",
        "playAddress:         $101F",
        "defaultSong:         1",
        "songCount:           1",
        "irqAddress:          $0000",
        "currentSong:         1",
        "songSpeed:           0",
        "songClock:           1",
        "needsMusPlayer:      no",
        "playSidSpecific:     no",
        "clock:               1",
        "sidModel:            1",
        "loadAddressRepeated: no",
        "relocStartPage:      $00",
        "relocPageCount:      0",
        "reservedWord:        $0000",
        "infoStringCount:     3",
        "infoStrings:         Test Tone A4",
        "                     Resonote",
        "                     2026 Resonote project",
        "title:               Test Tone A4",
        "author:              Resonote",
        "copyright:           2026 Resonote project",
        "dataFileLength:      158",
        "c64DataLength:       32",
        "directory:           " + std::string(RESONOTE_TEST_DATA_DIR) + "/",
        "dataFileName:        test_tone.sid",
        "infoFileName:        ",
        "statusText:          No errors",
    };
    EXPECT_EQ(cli::lines(result.out), expected);
}

// RSID tunes and PSID versions 3 and 4 end their block with the lines of
// the fields that PSID versions 1 and 2 do not have; JSON always has them.
TEST(InfoCommand, ShowsRsidAndTheExtraSids) {
    fixtures::ScratchFolder folder;
    fixtures::PsidFields threeSids;
    threeSids.version = 4;
    // Each byte gives the middle two digits of a SID address, $Dxx0: 0x42 becomes $D420 and 0xE0
    // becomes $DE00. The first SID has no byte here, as it is always at $D400.
    threeSids.reserved = 0x42E0;  // $D420 and $DE00
    threeSids.flagsHigh = 0x01;   // third SID 6581
    // 0xA4 is 1010 0100 in binary: bits 2-3 are 01 (PAL), bits 4-5 are 10 (first SID 8580) and
    // bits 6-7 are 10 (second SID 8580). With 01 from the high byte for the third SID, the models
    // read 2 2 1.
    threeSids.flags = 0xA4;       // PAL, 8580, second SID 8580
    // RSID demands zero in the load, play and speed fields. The load address then comes from the
    // first two data bytes, low byte first: 0x00 0x10 is $1000, where the single 0x60 (RTS) lands.
    // An init address of 0 means the load address.
    fixtures::PsidFields real;
    real.magic = "RSID";
    real.loadAddress = 0;
    real.initAddress = 0;
    real.playAddress = 0;
    real.speed = 0;
    struct Case {
        std::string path;
        std::vector<std::string> tail;
        json addresses, models;
    };
    const Case cases[] = {
        {folder.write("three.sid", fixtures::psidFile(threeSids)),
         {"rsid:                no", "formatVersion:       4", "sidCount:            3",
          "sidAddresses:        $D400 $D420 $DE00", "sidModels:           2 2 1"},
         json({0xD400, 0xD420, 0xDE00}),
         json({2, 2, 1})},
        {folder.write("real.sid", fixtures::psidFile(real, {0x00, 0x10, 0x60})),
         {"rsid:                yes", "formatVersion:       2", "sidCount:            1", "sidAddresses:        $D400",
          "sidModels:           1"},
         json({0xD400}),
         json({1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const cli::Result text = cli::run({"info", c.path});
        ASSERT_EQ(text.exitStatus, 0) << text.err;
        const std::vector<std::string> lines = cli::lines(text.out);
        // Guards the index below: with a tail of five lines, at least six are needed, or the
        // unsigned subtraction would wrap.
        ASSERT_GE(lines.size(), c.tail.size() + 1);
        // The line just before the tail must be the last common field, so an extra line slipped in
        // between the two would be noticed.
        EXPECT_EQ(lines[lines.size() - c.tail.size() - 1], "statusText:          No errors");
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.tail.size()), lines.end()),
                  c.tail);
        const cli::Result asJson = cli::run({"info", "--json", c.path});
        ASSERT_EQ(asJson.exitStatus, 0);
        const json object = json::parse(asJson.out);
        EXPECT_EQ(object["sidAddresses"], c.addresses);
        EXPECT_EQ(object["sidModels"], c.models);
        // Ties the count to the list, 3 for the first case and 1 for the second.
        EXPECT_EQ(object["sidCount"], c.addresses.size());
    }
}

// The missing file stands between two good ones, to show that a failure neither ends the run nor
// shifts the records: objects come in argument order, one per file, and only the exit status tells
// that something failed.
TEST(InfoCommand, JsonHasOneObjectPerFileWithTheFieldNames) {
    fixtures::ScratchFolder folder;
    const std::string missing = (folder.path() / "missing.sid").string();
    const cli::Result result = cli::run({"info", "--json", kFixture, missing, kFixture});
    EXPECT_EQ(result.exitStatus, 1);  // one file did not load
    const std::vector<json> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 3u);
    // The keys are compared as a list, so their order counts as well as their names. The record of
    // the missing file must have the same keys as the others.
    for (const json& object : objects) {
        std::vector<std::string> keys;
        for (const auto& item : object.items()) {
            keys.push_back(item.key());
        }
        EXPECT_EQ(keys, kInfoKeys);
    }
    EXPECT_EQ(objects[1]["file"], missing);
    const json& tone = objects[0];
    EXPECT_EQ(tone["file"], kFixture);
    EXPECT_EQ(tone["ok"], true);
    EXPECT_EQ(tone["formatName"], "PlaySID one-file format (PSID)");
    EXPECT_EQ(tone["loadAddress"], 0x1000);
    EXPECT_EQ(tone["playAddress"], 0x101F);
    EXPECT_EQ(tone["songCount"], 1);
    EXPECT_EQ(tone["clock"], 1);
    EXPECT_EQ(tone["infoStrings"], json({"Test Tone A4", "Resonote", "2026 Resonote project"}));
    EXPECT_EQ(tone["needsMusPlayer"], false);
    EXPECT_EQ(tone["statusText"], "No errors");

    const json& bad = objects[1];
    EXPECT_EQ(bad["ok"], false);
    EXPECT_EQ(bad["statusText"], "ERROR: No such file or directory");
    EXPECT_EQ(bad["formatName"], "N/A");
    // A text that was never read is null, not an empty string, while the list stays an array, so a
    // reader can loop over it without a check.
    EXPECT_EQ(bad["title"], nullptr);
    EXPECT_EQ(bad["infoStrings"], json::array());
}

// Latin-1 bytes from 0x80 up become two UTF-8 bytes: 0xE9 turns into C3 A9, 0xA9 into C2 A9 and
// 0xF6 into C3 B6. The control character is treated differently by each output: JSON keeps it,
// since escaping makes it harmless to print, and the text form shows a question mark in its place.
TEST(InfoCommand, Latin1TextsBecomeUtf8) {
    fixtures::PsidFields fields;
    fields.name = "Caf\xE9 \xA9";
    fields.author = "J\xF6rg\x07";  // a BEL from the file must not reach the terminal
    fixtures::ScratchFolder folder;
    const std::string path = folder.write("latin1.sid", fixtures::psidFile(fields));

    const cli::Result asJson = cli::run({"info", "--json", path});
    ASSERT_EQ(asJson.exitStatus, 0);
    const json object = json::parse(asJson.out);
    EXPECT_EQ(object["title"], "Caf\xC3\xA9 \xC2\xA9");
    EXPECT_EQ(object["author"], "J\xC3\xB6rg\x07");  // JSON escapes it

    const cli::Result asText = cli::run({"info", path});
    EXPECT_NE(asText.out.find("title:               Caf\xC3\xA9 \xC2\xA9\n"), std::string::npos);
    EXPECT_NE(asText.out.find("author:              J\xC3\xB6rg?\n"), std::string::npos);
}

// Damaged input ends with its message and ok false; nothing crashes.
TEST(InfoCommand, BadInputEndsWithItsMessage) {
    fixtures::ScratchFolder folder;
    fixtures::Bytes truncated = fixtures::psidFile(fixtures::PsidFields{});
    // Cuts the file inside its header, which takes 124 bytes in version 2.
    truncated.resize(100);
    fixtures::Bytes beyondEnd = fixtures::psidFile(fixtures::PsidFields{});
    // Points the data offset at byte 16384, far past the end of this small file, while the header
    // itself stays complete.
    fixtures::putBigEndian16(beyondEnd, fixtures::psid::dataOffset, 0x4000);
    fixtures::PsidFields basicFields;
    basicFields.magic = "RSID";
    basicFields.loadAddress = 0;
    basicFields.initAddress = 0;
    basicFields.playAddress = 0;
    basicFields.speed = 0;
    // 0x16 is 0001 0110 in binary: bit 1 marks an RSID tune as BASIC, and the other bits set say
    // PAL and 6581. The data loads at $0801, the usual start of a BASIC program.
    basicFields.flags = 0x16;  // BASIC
    const fixtures::Bytes basic = fixtures::psidFile(basicFields, {0x01, 0x08, 0x00, 0x00});
    fixtures::PsidFields version5Fields;
    version5Fields.version = 5;
    const fixtures::Bytes version5 = fixtures::psidFile(version5Fields);
    // A directory with a tune's name: it exists, so it must be told apart from the missing file by
    // its kind.
    std::filesystem::create_directory(folder.path() / "folder.sid");
    struct Case {
        std::string path;
        const char* status;
    };
    const Case cases[] = {
        {folder.write("truncated.sid", truncated), "ERROR: PSID file is most likely truncated"},
        {folder.write("beyond.sid", beyondEnd), "ERROR: PSID file is most likely truncated"},
        {folder.write("basic.sid", basic), "ERROR: BASIC tunes are not supported (they need the C64 BASIC ROM)"},
        {folder.write("version5.sid", version5), "ERROR: PSID version 5 is not supported"},
        {folder.write("unknown.sid", fixtures::Bytes{'S', 'I', 'D', '\n'}), "ERROR: Could not determine file format"},
        {folder.write("empty.sid", fixtures::Bytes{}), "ERROR: File is empty"},
        {(folder.path() / "folder.sid").string(), "ERROR: Not a regular file"},
        {(folder.path() / "missing.sid").string(), "ERROR: No such file or directory"},
    };
    // Each case runs alone, so the status 1 is due to that one file. A record is still printed on
    // the output, with the reason in statusText.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const cli::Result result = cli::run({"info", "--json", c.path});
        EXPECT_EQ(result.exitStatus, 1);
        const json object = json::parse(result.out);
        EXPECT_EQ(object["ok"], false);
        EXPECT_EQ(object["statusText"], c.status);
    }
}

// A song count outside 1 to 256 is corrected and not refused: 0 shows as 1, 65535 as 256, and the
// exit status stays 0.
TEST(InfoCommand, SongCountsOutOfRangeAreClamped) {
    fixtures::ScratchFolder folder;
    for (const auto& [songs, shown] : {std::pair{0, 1}, std::pair{65535, 256}}) {
        fixtures::PsidFields fields;
        fields.songs = static_cast<std::uint16_t>(songs);
        const std::string path = folder.write("songs.sid", fixtures::psidFile(fields));
        const cli::Result result = cli::run({"info", "--json", path});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(json::parse(result.out)["songCount"], shown);
    }
}

// Every PSID v1/v2 tune of the shared collection, in one run: the JSON gives
// the header's values.
TEST(InfoCommand, RealTunesShowTheirHeaderValues) {
    const std::filesystem::path root = RESONOTE_SHARED_TUNES_DIR;
    if (!std::filesystem::is_directory(root)) {
        GTEST_SKIP() << "no shared tunes at " << root;
    }
    std::vector<std::string> arguments = {"info", "--json"};
    std::vector<fixtures::Bytes> headers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".sid") {
            continue;
        }
        fixtures::Bytes file = fixtures::readFile(entry.path().string());
        // The size test must come first, since the others read fixed positions. 126 bytes are the
        // 124 of a version 2 header and the two that may hold the load address. Bytes 4 and 5 are
        // the version, high byte first, so this keeps versions below 3.
        if (file.size() < 126 || std::memcmp(file.data(), "PSID", 4) != 0 || file[5] >= 3 || file[4] != 0) {
            continue;
        }
        // Path and contents are pushed together, after all the filters, so headers[i] belongs to
        // arguments[i + 2]; the 2 skips "info" and "--json". The loop below relies on this.
        arguments.push_back(entry.path().string());
        headers.push_back(std::move(file));
    }
    // With no tune found, the loop below would check nothing and the test would pass.
    ASSERT_FALSE(headers.empty());
    const cli::Result result = cli::run(arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<json> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), headers.size());
    // Header fields are stored high byte first: 0x10 0x1F reads as 0x101F. The bytes are widened
    // to int before the shift, so no bits are lost.
    auto be16 = [](const fixtures::Bytes& b, std::size_t at) { return (b[at] << 8) | b[at + 1]; };
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const fixtures::Bytes& h = headers[i];
        const json& o = objects[i];
        SCOPED_TRACE(arguments[i + 2]);
        std::size_t offset = static_cast<std::size_t>(be16(h, 6));
        int load = be16(h, 8);
        // A zero load field means that the data starts with the address, this time low byte first:
        // 0x00 0x10 is $1000. Those two bytes are not C64 data, so the offset moves past them
        // before the data length is checked.
        if (load == 0) {
            load = h[offset] | (h[offset + 1] << 8);
            offset += 2;
        }
        EXPECT_EQ(o["ok"], true);
        EXPECT_EQ(o["loadAddress"], load);
        // An init address of 0 stands for the load address, which may itself have come from the
        // data.
        EXPECT_EQ(o["initAddress"], be16(h, 10) != 0 ? be16(h, 10) : load);
        EXPECT_EQ(o["playAddress"], be16(h, 12));
        // The same limits as in SongCountsOutOfRangeAreClamped, as real headers may hold any
        // count.
        EXPECT_EQ(o["songCount"], std::clamp(be16(h, 14), 1, 256));
        EXPECT_EQ(o["c64DataLength"], h.size() - offset);
        EXPECT_EQ(o["dataFileName"], std::filesystem::path(arguments[i + 2]).filename().string());
    }
}

}  // namespace
