// Text dumps of the example tunes, compared byte for byte with the files in
// tests/data/golden. After an intended change of the output, regenerate them
// with RESONOTE_REGENERATE_GOLDEN=1 and review the diff before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>

#include "core/converter.h"
#include "test_files.h"
#include "tune/tune.h"

using namespace resonote;

namespace {

// One row of the test table. `options` runs after the test has set the output kind and `seconds`,
// so a row can override both.
struct GoldenCase {
    const char* name;  // golden file name without ".txt"
    const char* tune;  // example tune
    int song;
    int seconds;
    std::function<void(ConversionSettings&)> options;
};

// GoogleTest finds this through argument-dependent lookup and uses it to show the parameter in its
// messages; it has to stay in the same namespace as `GoldenCase`.
void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.tune << ", song " << c.song << ", " << c.seconds << " s";
}

// Changes nothing, but rows need it: calling an empty `std::function` would throw
// `std::bad_function_call`.
void defaults(ConversionSettings&) {}

// Each `name` is both the golden file's stem and the test's suffix, so it must be unique and use
// only letters, digits and underscores.
const GoldenCase kCases[] = {
    {"demo", "demo.sid", 0, 6, defaults},
    {"demo_cia", "demo_cia.sid", 0, 4, defaults},
    {"irq", "irq.sid", 0, 6, defaults},
    {"ntsc", "ntsc.sid", 0, 6, defaults},
    {"songs_2", "songs.sid", 0, 4, defaults},
    {"songs_3", "songs.sid", 3, 4, defaults},
    {"stereo", "stereo.sid", 0, 4, defaults},
    {"demo_frames_english_nofreq", "demo.sid", 0, 3,
     [](ConversionSettings& s) {
         s.hundredths = 0;
         s.englishNotes = true;
         s.noFrequencyColumn = true;
     }},
    {"demo_always_notes_p2n_all", "demo.sid", 0, 3,
     [](ConversionSettings& s) {
         s.alwaysNotes = true;
         s.pitchToNote = -1;
     }},
    {"demo_no_envelope", "demo.sid", 0, 3, [](ConversionSettings& s) { s.checkEnvelope = false; }},
    {"demo_force_ntsc", "demo.sid", 0, 3, [](ConversionSettings& s) { s.forceNtsc = true; }},
};

std::string firstDifference(const std::string& actual, const std::string& expected) {
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
            const auto lineOf = [&](const std::string& text) {
                // On a last line without a newline `find` returns `npos`; the count is then still
                // huge and `substr` stops at the end of the text.
                return text.substr(start, text.find('\n', start) - start);
            };
            return "line " + std::to_string(line) + "\n  actual:   " + lineOf(actual) +
                   "\n  expected: " + lineOf(expected);
        }
        if (actual[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    // Reached when one text is a prefix of the other, so only the lengths can tell them apart.
    return "lengths " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
}

class GoldenTextDump : public ::testing::TestWithParam<GoldenCase> {};

}  // namespace

TEST_P(GoldenTextDump, MatchesByteForByte) {
    const GoldenCase& c = GetParam();
    Tune tune;
    ASSERT_TRUE(tune.open(exampleTune(c.tune))) << tune.statusText();
    ConversionSettings settings;
    settings.outputKind = ConversionSettings::kTextOutput;
    settings.seconds = c.seconds;
    c.options(settings);
    BackEnd::Converter converter;
    converter.configure(settings);
    converter.initSong(tune, c.song);
    const auto output = testFolder() / "dump.txt";
    converter.run(output.string(), true);
    const std::string actual = readFile(output);

    const auto golden = std::filesystem::path(RESONOTE_TEST_DATA_DIR) / "golden" / (std::string(c.name) + ".txt");
    const char* regenerate = std::getenv("RESONOTE_REGENERATE_GOLDEN");
    // Only the exact value "1" rewrites the files. The skip leaves the test body, so a
    // regenerating run compares nothing.
    if (regenerate != nullptr && std::string(regenerate) == "1") {
        std::filesystem::create_directories(golden.parent_path());
        writeFile(golden, actual);
        GTEST_SKIP() << "regenerated " << golden;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing; run with RESONOTE_REGENERATE_GOLDEN=1";
    const std::string expected = readFile(golden);
    // `EXPECT_TRUE` instead of `EXPECT_EQ` keeps whole dumps out of the failure message; the
    // streamed part is evaluated only on failure.
    EXPECT_TRUE(actual == expected) << c.name << ": first difference at " << firstDifference(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(ExampleTunes, GoldenTextDump, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& test) { return std::string(test.param.name); });
