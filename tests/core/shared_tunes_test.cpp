// Every PSID v1/v2 tune of the shared collection converts into a text dump
// without a crash, a hang or an error of the run (short running time). The
// collection is third-party data beside the checkout; without it the test
// is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/converter.h"
#include "test_files.h"
#include "tune/tune.h"

using namespace resonote;

namespace {

bool isPsidV1OrV2(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char header[6] = {};
    if (!in.read(header, sizeof header)) return false;
    return std::string(header, 4) == "PSID" && header[4] == 0 && (header[5] == 1 || header[5] == 2);
}

}  // namespace

TEST(SharedTunes, EveryPsidConvertsToATextDump) {
    const std::filesystem::path root = RESONOTE_SHARED_TUNES_DIR;
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no shared tunes at " << root;
    std::vector<std::filesystem::path> tunes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && isPsidV1OrV2(entry.path())) tunes.push_back(entry.path());
    std::sort(tunes.begin(), tunes.end());
    ASSERT_FALSE(tunes.empty());

    const auto output = testFolder() / "dump.txt";
    ConversionSettings settings;
    settings.outputKind = ConversionSettings::kTextOutput;
    settings.seconds = 2;
    int converted = 0;
    for (const auto& path : tunes) {
        SCOPED_TRACE(path.string());
        Tune tune;
        if (!tune.open(path.string())) {
            ADD_FAILURE() << "does not load: " << tune.statusText();
            continue;
        }
        BackEnd::Converter converter;
        converter.configure(settings);
        converter.initSong(tune, 0);
        converter.run(output.string(), true);
        const std::string text = readFile(output);
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        EXPECT_EQ(lines, 17 + converter.frameCount());
        EXPECT_GE(converter.frameCount(), 2u);
        ++converted;
    }
    RecordProperty("converted", converted);
    std::cout << "converted " << converted << " of " << tunes.size() << " PSID v1/v2 tunes\n";
}
