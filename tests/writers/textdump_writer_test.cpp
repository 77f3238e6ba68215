// TextDumpWriter: the header, the columns of a frame line and the decisions
// behind the note field, checked byte for byte on files in a temp folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/conversion_settings.h"
#include "support/file_text.h"
#include "support/scratch_folder.h"
#include "writers/text_dump_writer.h"

using namespace resonote;

namespace {

// The defaults give a voice that sounds: pulse width 2048, ADSR 09a0 and level ff, the values that
// recur in the expected columns. A test passes frequency and control and overrides the rest where
// it matters.
VoiceValues voice(std::uint32_t frequency, std::uint8_t control, std::uint16_t pulseWidth = 2048,
                  std::uint8_t ad = 0x09, std::uint8_t sr = 0xA0, std::uint8_t level = 255) {
    VoiceValues v;
    v.frequency = frequency;
    v.control = control;
    v.pulseWidth = pulseWidth;
    v.attackDecay = ad;
    v.sustainRelease = sr;
    v.envelopeLevel = level;
    return v;
}

// Opens a writer on a fresh file; frame lines are taken from the file after
// the 17 header lines.
// Files go to a folder of their own in the temp folder, removed at the end.
std::filesystem::path scratchFolder() {
    const auto folder = fixtures::processFolder() / "textdump";
    // An existing folder is no error for create_directories, so tests can ask for the folder
    // repeatedly.
    std::filesystem::create_directories(folder);
    return folder;
}

class TextDump : public ::testing::Test {
protected:
    void TearDown() override {
        // The writer goes before its file is removed, so it no longer holds the file then. The
        // path stays empty in tests that never call open(), and there is nothing to remove for
        // them.
        writer_.reset();
        if (!path_.empty()) std::filesystem::remove(path_);
    }
    // Names the file after the running test, so two tests never share one. A test may call this
    // repeatedly: the new writer replaces the old one and writes to the same path, so the earlier
    // output has to be read before the next call. A failed ASSERT here leaves this helper, not the
    // test.
    void open(const ConversionSettings& settings = {}) {
        path_ =
            (scratchFolder() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".txt"))
                .string();
        writer_ = std::make_unique<TextDumpWriter>(settings, clock_);
        ASSERT_TRUE(writer_->openFile(path_, "Title"));
    }
    // One frame: the three voice operations given as lambdas on the writer.
    template <typename Voices>
    void frame(std::uint32_t seconds, std::uint32_t microseconds, Voices voices) {
        // The writer was built earlier with this same clock and sees the new time through it. The
        // lambda has to make one gate call for each of the three voices, between beginFrame and
        // endFrame.
        clock_.setTime(seconds, microseconds);
        writer_->beginFrame();
        writer_->setFilter(0, 0, 0, 0, 0);
        voices(*writer_);
        writer_->endFrame();
    }
    // Fills the voices a test does not care about, from index `from` to 2. A gate-off with default
    // values prints dashes for the note and zeros elsewhere.
    void silentVoices(int from) {
        for (int v = from; v < 3; ++v) writer_->gateOff(VoiceValues{}, v);
    }
    // Finishes the writer first, because the dump is complete under its name only then. No frame
    // can follow this call without a new open(). Header lines have the indices 0 to 16, so index
    // 17 is the first frame.
    std::vector<std::string> frameLines() {
        writer_->finish();
        std::istringstream in(readFile(path_));
        std::vector<std::string> lines;
        std::string line;
        for (int i = 0; std::getline(in, line); ++i)
            if (i >= 17) lines.push_back(line);
        return lines;
    }
    // Voice column `v` (28 characters) of a frame line.
    static std::string column(const std::string& line, int v) {
        // The time field takes 10 characters, so voice 0 starts at 10, voice 1 at 38 and voice 2
        // at 66. Minutes above 99 widen the time field and would shift these positions.
        return line.substr(10 + 28 * static_cast<std::size_t>(v), 28);
    }

    std::string path_;
    // Declared before writer_, so it is destroyed after the writer that was built with it.
    ConversionClock clock_;
    std::unique_ptr<TextDumpWriter> writer_;
};

}  // namespace

TEST_F(TextDump, HeaderIsSeventeenFixedLines) {
    ConversionSettings frames;
    // Zero selects frames, which changes the header's time format line from "hundredth" to
    // "frame".
    frames.hundredths = 0;
    open(frames);
    writer_->finish();
    const std::string expected =
        "Title - Resonote Text/SID Dump\n"
        "\n"
        "PW = pulse width (0-4095)\n"
        "WF = waveform (xy : 1?=triangle, 2?=sawtooth, 4?=pulse, 8?=noise)\n"
        "\t (?2=synchronization, ?4=ring modulation, ?6=sync+ringmod)\n"
        "VL = volume level (0-FF)\n"
        "\n"
        "Filter type: L = low-pass, B = band-pass, H = high-pass\n"
        "Filter voices: 1__ = filter on voice 1, _2_ = voice 2, __3 = voice 3, and so on\n"
        "Filter cut-off frequency (SID value, 0-7F0)\n"
        "Filter resonance (SID value, 0-F)\n"
        "\n"
        "Time format: minute:second.frame\n"
        "\n"
        "          Voice 1                     Voice 2                     Voice 3\n"
        "Time      Note  Freq  PW  WF ADSR VL  Note  Freq  PW  WF ADSR VL  Note  Freq  PW  WF ADSR VL  Filter\n" +
        std::string(108, '=') + "\n";
    EXPECT_EQ(readFile(path_), expected);
    // An empty title leaves the separator at the start of the line: 25 characters and the line
    // break make 26.
    EXPECT_EQ(TextDumpWriter::headerText("", true).substr(0, 26), " - Resonote Text/SID Dump\n");
    EXPECT_NE(TextDumpWriter::headerText("", true).find("Time format: minute:second.hundredth\n"), std::string::npos);
}

// Two and three SIDs: three more voice columns per SID, then a filter column
// per SID whose voice marks are the voice numbers over all SIDs.
TEST_F(TextDump, ExtraSidsAddVoiceAndFilterColumns) {
    struct Case {
        int sids;
        std::string voiceLine, nameLine, filters;
    };
    const std::string voices6 =
        "          Voice 1                     Voice 2                     Voice 3                     Voice 4     "
        "                Voice 5                     Voice 6";
    const std::string names6 = "Time      " + std::string() +
                               "Note  Freq  PW  WF ADSR VL  Note  Freq  PW  WF ADSR VL  Note  Freq  PW  WF ADSR VL  "
                               "Note  Freq  PW  WF ADSR VL  Note  Freq  PW  WF ADSR VL  Note  Freq  PW  WF ADSR VL  "
                               "Filter 1       Filter 2";
    // The last 23 characters of names6 are its two filter names (8 + 7 + 8). The three-SID row
    // cuts them off, adds three more voices and then puts three filter names at the end.
    const Case cases[] = {
        {2, voices6, names6, "L__ 1__ 400 f  _BH 4_6  20 3"},
        {3, voices6 + "                     Voice 7                     Voice 8                     Voice 9",
         names6.substr(0, names6.size() - 23) +
             "Note  Freq  PW  WF ADSR VL  Note  Freq  PW  WF ADSR VL  Note  Freq  PW  WF ADSR VL  "
             "Filter 1       Filter 2       Filter 3",
         "L__ 1__ 400 f  _BH 4_6  20 3  ___ _8_ 7f0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sids);
        ConversionSettings settings;
        settings.sidCount = c.sids;
        open(settings);
        clock_.setTime(0, 20000);
        writer_->beginFrame();
        // Arguments are SID, cut-off, resonance, voice bits and filter type bits. Voice bits 5 on
        // SID 1 mark its first and third voice, printed as 4_6, and type 0x60 prints as _BH.
        writer_->setFilter(0, 0x400, 15, 1, 0x10);
        writer_->setFilter(1, 0x20, 3, 5, 0x60);
        // Called for two SIDs as well, where the third filter must leave no trace in the line.
        writer_->setFilter(2, 0x7F0, 0, 2, 0);
        for (int v = 0; v < 3 * c.sids; ++v) {
            // Index 4 is voice 5, the middle voice of the second SID. A sounding voice there shows
            // that the columns go on counting across the SID boundary.
            if (v == 4)
                writer_->gateOn(voice(4455, 0x21), v);
            else
                writer_->gateOff(VoiceValues{}, v);
        }
        writer_->endFrame();
        writer_->finish();
        std::istringstream in(readFile(path_));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // 17 header lines and one frame line.
        ASSERT_EQ(lines.size(), 18u);
        EXPECT_EQ(lines[14], c.voiceLine);
        EXPECT_EQ(lines[15], c.nameLine);
        // Time field, 28 per voice and 15 per filter, less the gap of 2 that the last filter does
        // not have: 206 for two SIDs, 305 for three. The line of equals signs is one character
        // longer.
        const auto width = static_cast<std::size_t>(10 + 28 * 3 * c.sids + 15 * c.sids - 2);
        EXPECT_EQ(lines[16], std::string(width + 1, '='));
        ASSERT_EQ(lines[17].size(), width);
        EXPECT_EQ(column(lines[17], 4), ">C-4<  261 2048 20 09a0 ff  ");
        EXPECT_EQ(column(lines[17], 3 * c.sids - 1), " ---     0    0 00 0000 00  ");
        EXPECT_EQ(lines[17].substr(10 + 28 * 3 * static_cast<std::size_t>(c.sids)), c.filters);
        // The header's voice names sit over their columns.
        for (int v = 0; v < 3 * c.sids; ++v)
            EXPECT_EQ(lines[14].substr(10 + 28 * static_cast<std::size_t>(v), 7), "Voice " + std::to_string(v + 1));
    }
}

TEST_F(TextDump, OpenFileFailsWithoutWritingWhenTheFolderIsMissing) {
    TextDumpWriter writer{ConversionSettings{}, clock_};
    EXPECT_FALSE(writer.openFile(::testing::TempDir() + "/no/such/folder/x.txt", "T"));
    // Finishing a writer whose file never opened counts as success, as there is nothing to
    // complete.
    EXPECT_TRUE(writer.finish());
}

TEST_F(TextDump, WorkedExampleLine) {
    open();
    clock_.setTime(1, 500000);
    writer_->beginFrame();
    writer_->setFilter(0, 0x400, 15, 1, 0x10);
    writer_->gateOn(voice(4455, 0x41), 0);
    silentVoices(1);
    writer_->endFrame();
    const auto lines = frameLines();
    ASSERT_EQ(lines.size(), 1u);
    // 10 for the time, 3 * 28 for the voices and 13 for the filter, which therefore starts at 94.
    EXPECT_EQ(lines[0].size(), 107u);
    EXPECT_EQ(lines[0].substr(0, 10), "00:01.50  ");
    // Control 0x41 prints as 40, because the gate bit is left out of the waveform column. Pulse
    // width is decimal, while ADSR and level are hexadecimal.
    EXPECT_EQ(column(lines[0], 0), ">C-4<  261 2048 40 09a0 ff  ");
    EXPECT_EQ(column(lines[0], 1), " ---     0    0 00 0000 00  ");
    EXPECT_EQ(lines[0].substr(94), "L__ 1__ 400 f");
}

TEST_F(TextDump, TimeFieldRoundsToHundredthsOrFrames) {
    struct Case {
        std::uint32_t seconds, microseconds;
        int hundredths;
        const char* expected;
    };
    // Rounding comes before the split into minutes and seconds: 59.995 s becomes 60.00 s and so
    // 01:00.00. Half a hundredth rounds up, so 4999 us gives .00 and 5000 us gives .01. In frames,
    // 99 hundredths give 99 * 30 / 100 = 29.7, cut to 29.
    const Case cases[] = {
        {59, 995000, 1, "01:00.00  "},  // rounds into the next minute
        {5, 995000, 1, "00:06.00  "},  {65, 994000, 1, "01:05.99  "},
        {65, 994000, 0, "01:05.29  "},  // 99 hundredths = frame 29 of 30
        {0, 4999, 1, "00:00.00  "},    {0, 5000, 1, "00:00.01  "},
        {6000, 0, 1, "100:00.00  "},  // minutes above 99 widen the line
    };
    for (const auto& c : cases) {
        ConversionSettings settings;
        settings.hundredths = c.hundredths;
        ConversionClock clock;
        // A writer and clock of its own instead of open(), so path_ stays empty and the file has
        // to be removed here.
        TextDumpWriter writer(settings, clock);
        clock.setTime(c.seconds, c.microseconds);
        const std::string path = (scratchFolder() / "time.txt").string();
        ASSERT_TRUE(writer.openFile(path, ""));
        writer.beginFrame();
        writer.endFrame();
        writer.finish();
        const std::string text = readFile(path);
        std::filesystem::remove(path);
        // The last equals sign ends the header. Skipping it and the line break gives the start of
        // the frame line, which has no equals sign itself.
        const std::string line = text.substr(text.rfind('=') + 2);
        EXPECT_EQ(line.substr(0, std::string(c.expected).size()), c.expected) << c.seconds << "." << c.microseconds;
    }
}

TEST_F(TextDump, NoteStartWithoutPitchIsShownAgainWhenThePitchArrives) {
    open();
    frame(0, 0, [](TextDumpWriter& w) {
        w.gateOn(voice(0, 0x41), 0);
        w.gateOff(VoiceValues{}, 1);
        w.gateOff(VoiceValues{}, 2);
    });
    // The gate is merely held here, yet the column shows a new note, because the start in the
    // frame before had frequency 0 and could not be named. Once shown, the start is used up and
    // the third frame gets plus signs.
    frame(0, 20000, [](TextDumpWriter& w) {
        w.gateHeld(voice(4455, 0x41), 0);
        w.gateOff(VoiceValues{}, 1);
        w.gateOff(VoiceValues{}, 2);
    });
    frame(0, 40000, [](TextDumpWriter& w) {
        w.gateHeld(voice(4455, 0x41), 0);
        w.gateOff(VoiceValues{}, 1);
        w.gateOff(VoiceValues{}, 2);
    });
    const auto lines = frameLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(column(lines[0], 0), " ---     0 2048 40 09a0 ff  ");
    EXPECT_EQ(column(lines[1], 0), ">C-4<  261 2048 40 09a0 ff  ");
    EXPECT_EQ(column(lines[2], 0), " +++   261 2048 40 09a0 ff  ");
}

TEST_F(TextDump, HeldColumnShowsDashesWithoutWaveformOrLevel) {
    open();
    frame(0, 0, [](TextDumpWriter& w) {
        w.gateHeld(voice(4455, 0x01), 0);                       // no waveform bit
        w.gateHeld(voice(4455, 0x41, 2048, 0x09, 0xA0, 0), 1);  // level 0
        w.gateHeld(voice(4455, 0x41, 0x1234), 2);               // pulse width masked to 12 bits
    });
    // The first two voices each lack one condition for plus signs, and their frequency is printed
    // all the same. For the third, 0x1234 masked to 12 bits is 0x234, decimal 564.
    const auto lines = frameLines();
    EXPECT_EQ(column(lines[0], 0), " ---   261 2048 00 09a0 ff  ");
    EXPECT_EQ(column(lines[0], 1), " ---   261 2048 40 09a0 00  ");
    EXPECT_EQ(column(lines[0], 2), " +++   261  564 40 09a0 ff  ");
}

TEST_F(TextDump, CheckEnvelopeOffHidesTheLevel) {
    ConversionSettings settings;
    // With the check off, level 0 no longer turns a held note into dashes, and the level column
    // shows "--" even for a voice at full level. The missing frequency column keeps its width as
    // "----", so the later columns stay in place.
    settings.checkEnvelope = false;
    settings.noFrequencyColumn = true;
    open(settings);
    frame(0, 0, [](TextDumpWriter& w) {
        w.gateHeld(voice(4455, 0x41, 2048, 0x09, 0xA0, 0), 0);  // level 0 does not count
        w.gateOn(voice(4455, 0x41), 1);
        w.gateOff(VoiceValues{}, 2);
    });
    const auto lines = frameLines();
    EXPECT_EQ(column(lines[0], 0), " +++  ---- 2048 40 09a0 --  ");
    EXPECT_EQ(column(lines[0], 1), ">C-4< ---- 2048 40 09a0 --  ");
}

TEST_F(TextDump, NoteNamesAndOctaves) {
    struct Case {
        std::uint32_t frequency;
        bool english;
        const char* name;
    };
    // Entries: note 1 (C#0) = 294, note 10 (A#0) = 494, note 11 = 524, note 94 = 63504.
    const Case cases[] = {
        {294, false, "C#0"}, {294, true, "Db0"}, {494, false, "A#0"},   {494, true, "Bb0"},
        {524, false, "H-0"}, {524, true, "B-0"}, {65535, false, "A#7"}, {63504, true, "Bb7"},
    };
    for (const auto& c : cases) {
        ConversionSettings settings;
        settings.englishNotes = c.english;
        open(settings);
        frame(0, 0, [&](TextDumpWriter& w) {
            w.gateOn(voice(c.frequency, 0x11), 0);
            w.gateOff(VoiceValues{}, 1);
            w.gateOff(VoiceValues{}, 2);
        });
        // Characters 1 to 3 are the name between the angle brackets of a note start.
        EXPECT_EQ(column(frameLines()[0], 0).substr(1, 3), c.name) << c.frequency;
    }
}

// A held note whose frequency moves (4455 -> 4720, C-4 -> C#4 -> back).
class TextDumpPitchToNote : public TextDump {
protected:
    std::vector<std::string> slide(const ConversionSettings& settings) {
        open(settings);
        // The repeated 4720 is a frame without change. The step from 4455 to 4460 changes the
        // frequency but not the nearest note, which separates the settings that react to frequency
        // from those that react to notes.
        const std::uint32_t pitches[] = {4455, 4720, 4720, 4455, 4460};
        for (int i = 0; i < 5; ++i) {
            frame(0, static_cast<std::uint32_t>(i) * 20000, [&](TextDumpWriter& w) {
                if (i == 0)
                    w.gateOn(voice(pitches[i], 0x41), 0);
                else
                    w.gateHeld(voice(pitches[i], 0x41), 0);
                w.gateOff(VoiceValues{}, 1);
                w.gateOff(VoiceValues{}, 2);
            });
        }
        std::vector<std::string> notes;
        // The first five characters hold the note with its brackets, enough to tell a start, a
        // bare name and plus signs apart.
        for (const auto& line : frameLines()) notes.push_back(column(line, 0).substr(0, 5));
        return notes;
    }
};

TEST_F(TextDumpPitchToNote, NoneNeverRetriggers) {
    EXPECT_EQ(slide({}), (std::vector<std::string>{">C-4<", " +++ ", " +++ ", " +++ ", " +++ "}));
}

TEST_F(TextDumpPitchToNote, AllRetriggersAtEveryChange) {
    ConversionSettings settings;
    settings.pitchToNote = -1;
    // Any change of frequency counts, so 4460 starts C-4 again although the note is the same. The
    // repeated 4720 does not.
    EXPECT_EQ(slide(settings), (std::vector<std::string>{">C-4<", ">C#4<", " +++ ", ">C-4<", ">C-4<"}));
}

TEST_F(TextDumpPitchToNote, CustomCountIsABudgetPerNoteStart) {
    // At most n pitch changes of a note are shown as new notes; the other
    // voices' columns do not spend the budget of voice 1.
    ConversionSettings settings;
    // The slide has three changes, at frames 1, 3 and 4. A budget of 1 covers the first, 2 the
    // first two, and 3 all of them, which equals the result for -1. Each slide opens a new writer,
    // so no budget carries over.
    settings.pitchToNote = 1;
    EXPECT_EQ(slide(settings), (std::vector<std::string>{">C-4<", ">C#4<", " +++ ", " +++ ", " +++ "}));
    settings.pitchToNote = 2;
    EXPECT_EQ(slide(settings), (std::vector<std::string>{">C-4<", ">C#4<", " +++ ", ">C-4<", " +++ "}));
    settings.pitchToNote = 3;
    EXPECT_EQ(slide(settings), (std::vector<std::string>{">C-4<", ">C#4<", " +++ ", ">C-4<", ">C-4<"}));
}

TEST_F(TextDumpPitchToNote, AlwaysNotesNamesEveryNewNearestNote) {
    ConversionSettings settings;
    settings.alwaysNotes = true;
    // Names without brackets mark a new nearest note that is no new start. 4460 is still nearest
    // to C-4 and gets plus signs.
    EXPECT_EQ(slide(settings), (std::vector<std::string>{">C-4<", " C#4 ", " +++ ", " C-4 ", " +++ "}));
}

TEST_F(TextDump, NothingIsLeftWhenTheWriterIsDestroyedUnfinished) {
    // A run that ends by an exception destroys its writer without finish:
    // neither a cut-off dump under the name nor a temporary file remains.
    open();
    for (int i = 0; i < 3; ++i) {
        frame(0, static_cast<std::uint32_t>(i) * 20000, [](TextDumpWriter& w) {
            for (int v = 0; v < 3; ++v) w.gateOff(VoiceValues{}, v);
        });
    }
    writer_.reset();
    // TearDown later removes this path again, which is harmless for a file that does not exist.
    EXPECT_FALSE(std::filesystem::exists(path_));
    const auto folder = std::filesystem::path(path_).parent_path();
    const std::string temporary = std::filesystem::path(OutputFile::temporaryPrefix(path_)).filename().string();
    // The folder may hold files of other tests, so the loop looks for this writer's prefix instead
    // of expecting it empty. rfind with position 0 returns 0 exactly when the name begins with the
    // prefix.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(temporary, 0), 0u) << entry.path();
}
