// A tune given as an info-file pair, an icon pair or PowerPacker-crunched
// must convert to the same text dump as the same tune as a PSID file.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/converter.h"
#include "test_files.h"
#include "tune/pairs_test_files.h"
#include "tune/powerpacker_test_packer.h"
#include "tune/tune.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

namespace fs = std::filesystem;

// Turns a failed load or a conversion error into the returned text instead of throwing, so a bad
// form shows up in the caller's comparison with its reason. That text is not a dump, so a caller
// must rule it out before using the result as a reference.
std::string textDumpOf(const std::string& tunePath, int seconds, const fs::path& output) {
    Tune tune;
    if (!tune.open(tunePath)) {
        return std::string("not loaded: ") + tune.statusText();
    }
    ConversionSettings settings;
    settings.outputKind = ConversionSettings::kTextOutput;
    settings.seconds = seconds;
    try {
        // The converter is built inside the try block, so errors thrown by any of these steps are
        // caught. The settings go in before the song is set up, and the run comes last.
        BackEnd::Converter converter;
        converter.configure(settings);
        converter.initSong(tune, 0);
        converter.run(output.string(), true);
    } catch (const BackEnd::Error& e) {
        return std::string("conversion failed: ") + e.what();
    }
    return readFile(output);
}

// Converts the PSID file and each of its two-file and crunched forms.
void expectSameDumps(const fs::path& psidPath, int seconds) {
    SCOPED_TRACE(psidPath.string());
    const fs::path folder = testFolder();
    Tune original;
    ASSERT_TRUE(original.open(psidPath.string())) << original.statusText();
    const std::string expected = textDumpOf(psidPath.string(), seconds, folder / "psid.txt");
    // Without this size check, a reference that failed to convert could match forms that fail with
    // the same message, and the test would pass without comparing a single dump.
    ASSERT_GT(expected.size(), 1000u) << expected;

    const pairtest::Bytes data = pairtest::dataFileOf(original);
    const std::string info = pairtest::infoFileOf(original);
    const pairtest::Bytes icon = pairtest::iconFileOf(original);
    auto write = [&folder](const std::string& name, const pairtest::Bytes& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (folder / name).string();
    };
    const pairtest::Bytes infoBytes(info.begin(), info.end());
    // All files are written while this list is built, before the loop opens the first one, so each
    // half of a pair finds its partner on disk. The crunched pair uses the comma operator: both
    // files are written, but only the path of crunched.inf is kept.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"info pair by data file", write("pair.dat", data)},
        {"info pair by info file", write("pair.sid", infoBytes)},
        {"icon pair by data file", write("icon", data)},
        {"icon pair by icon file", write("icon.info", icon)},
        {"crunched PSID", write("packed.sid", pptest::pack(fixtures::readFile(psidPath)))},
        {"crunched pair", (write("crunched.dat", pptest::pack(data)), write("crunched.inf", pptest::pack(infoBytes)))},
    };
    for (const auto& [what, path] : forms) {
        const std::string actual = textDumpOf(path, seconds, folder / "form.txt");
        // Comparing inside EXPECT_TRUE keeps two whole dumps out of the failure message. The first
        // 200 bytes are enough to show an error text from textDumpOf.
        EXPECT_TRUE(actual == expected) << what << ": the text dump differs (" << actual.size() << " against "
                                        << expected.size() << " bytes)\n"
                                        << actual.substr(0, 200);
    }
}

TEST(PairsTextDump, ExampleTunes) {
    // ntsc.sid is left out: the NTSC flag lives only in the PSID header, so
    // its two-file forms play at the PAL rate.
    for (const char* name : {"demo.sid", "demo_cia.sid", "irq.sid", "songs.sid"}) {
        expectSameDumps(exampleTune(name), 3);
    }
}

TEST(PairsTextDump, RealTunes) {
    const fs::path root(RESONOTE_SHARED_TUNES_DIR);
    if (!fs::is_directory(root)) {
        GTEST_SKIP() << "shared tunes not found in " << root;
    }
    std::vector<fs::path> tunes;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".sid") {
            tunes.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order, so sorting makes the picks below the same on each
    // run.
    std::sort(tunes.begin(), tunes.end());
    // A spread of PAL PSID tunes from every folder of the collection.
    int converted = 0;
    // Looks at indices 0, 37, 74 and so on until 12 tunes have been converted. A tune skipped
    // below uses up its index but does not count.
    for (std::size_t i = 0; i < tunes.size() && converted < 12; i += 37) {
        Tune tune;
        if (!tune.open(tunes[i].string()) || std::string(tune.info().formatName) != pairtest::kPsidFormat ||
            tune.info().clock == 2) {
            continue;
        }
        // A fatal assertion in expectSameDumps ends only that call, so the loop goes on and the
        // tune still counts.
        expectSameDumps(tunes[i], 2);
        ++converted;
    }
    // Guards against a pass in which nearly all picks were skipped. Eight tunes need at least 260
    // files, as the eighth pick is index 259.
    EXPECT_GE(converted, 8);
}

}  // namespace
