// The RSID tunes of the shared collection on machine time: each one that is
// not a BASIC program converts, and enough of them give notes at frame times
// that advance with the music's real time. The collection is third-party
// data beside the checkout; without it the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/converter.h"
#include "recording_writer.h"
#include "test_files.h"
#include "tune/tune.h"

using namespace resonote;

namespace {

bool isRsid(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, sizeof magic) && std::string(magic, 4) == "RSID";
}

// The frame times advance through the whole running time: no frame goes
// back in time, the last one is within half a second of the end, and there
// are between 10 and 500 frames a second.
bool realTimeFrames(const std::vector<ConversionClock>& times, int seconds) {
    if (times.size() < static_cast<std::size_t>(10 * seconds) || times.size() > static_cast<std::size_t>(500 * seconds))
        return false;
    for (std::size_t i = 1; i < times.size(); ++i)
        if (times[i].totalMicroseconds < times[i - 1].totalMicroseconds) return false;
    return times.back().totalMicroseconds + 500'000u >= static_cast<std::uint32_t>(seconds) * 1'000'000u;
}

}  // namespace

TEST(SharedRsidTunes, MostConvertWithNotesAtRealTimeFrames) {
    const std::filesystem::path root = RESONOTE_SHARED_TUNES_DIR;
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no shared tunes at " << root;
    std::vector<std::filesystem::path> tunes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".sid" && isRsid(entry.path()))
            tunes.push_back(entry.path());
    std::sort(tunes.begin(), tunes.end());
    ASSERT_FALSE(tunes.empty());

    constexpr int kSeconds = 20;
    ConversionSettings settings;
    settings.outputKind = ConversionSettings::kTextOutput;
    settings.seconds = kSeconds;
    const auto output = testFolder() / "rsid.txt";
    int machineTunes = 0;
    int good = 0;
    std::string failures;
    for (const auto& path : tunes) {
        SCOPED_TRACE(path.string());
        Tune tune;
        if (!tune.open(path.string())) {
            // Only BASIC programs are refused, with their message.
            EXPECT_STREQ(tune.statusText(), "ERROR: BASIC tunes are not supported (they need the C64 BASIC ROM)");
            continue;
        }
        ++machineTunes;
        BackEnd::Converter converter;
        converter.configure(settings);
        converter.initSong(tune, 0);
        RecordingWriter* recording = nullptr;
        converter.setWriterFactory([&](const ConversionSettings&, const ChannelTable&, const ConversionClock& clock) {
            auto writer = std::make_unique<RecordingWriter>(clock);
            recording = writer.get();
            return writer;
        });
        converter.run(output.string(), true);
        ASSERT_NE(recording, nullptr);
        const bool notes = !converter.tracker().sounds().empty();
        if (notes && realTimeFrames(recording->frameTimes, kSeconds))
            ++good;
        else
            failures += "\n  " + path.filename().string() + ": " + std::to_string(converter.frameCount()) +
                        " frames, " + (notes ? "notes" : "no notes");
    }
    std::cout << good << " of " << machineTunes << " RSID tunes with notes at real-time frames" << failures << "\n";
    // 18 of the 19 today: one plays speech samples only (no notes to find).
    EXPECT_GE(good * 100, machineTunes * 94) << failures;
}
