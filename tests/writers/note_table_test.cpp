// NoteTable: the 96 entries, the nearest-note search and pitch-wheel values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "writers/note_table.h"

using namespace resonote;

TEST(NoteTable, EntriesAreTruncatedEqualTemperedFrequencies) {
    const NoteTable table;
    EXPECT_EQ(table.entry(0), 278u);
    EXPECT_EQ(table.entry(1), 294u);
    EXPECT_EQ(table.entry(12), 556u);
    EXPECT_EQ(table.entry(48), 4455u);
    EXPECT_EQ(table.entry(94), 63504u);
    EXPECT_EQ(table.entry(95), 67280u);
    EXPECT_FLOAT_EQ(table.semitoneRatio(), 1.0594631f);
    for (int i = 1; i < NoteTable::kEntryCount; ++i) EXPECT_GT(table.entry(i), table.entry(i - 1));
}

TEST(NoteTable, NearestNote) {
    const NoteTable table;
    struct Case {
        std::uint32_t frequency;
        int note;
    };
    const Case cases[] = {
        {1, 0},      {278, 0},   {286, 0},                 // 286 is 8 from 278 and 8 from 294: tie ...
        {287, 1},    {4455, 48}, {4300, 47}, {65535, 94},  // entry 95 is never considered
        {67280, 94},
    };
    for (const auto& c : cases) {
        const auto match = table.nearestNote(c.frequency);
        ASSERT_TRUE(match) << c.frequency;
        if (c.frequency == 286) {
            // ... and on a tie the higher note wins.
            EXPECT_EQ(match->note, 1);
            continue;
        }
        EXPECT_EQ(match->note, c.note) << c.frequency;
        EXPECT_EQ(match->entry, table.entry(c.note));
    }
    EXPECT_FALSE(table.nearestNote(0));
}

// Every frequency a register can hold, and some beyond, against the plain
// scan from the bottom of the table that stops where the distance grows.
TEST(NoteTable, NearestNoteIsTheScansResultForEveryFrequency) {
    const NoteTable table;
    const auto scan = [&](std::uint32_t frequency) -> std::optional<NoteTable::Match> {
        if (frequency == 0) return std::nullopt;
        std::int64_t best = NoteTable::kFarthest;
        std::optional<NoteTable::Match> result;
        for (int note = 0; note < NoteTable::kEntryCount - 1; ++note) {
            const std::int64_t distance =
                std::llabs(static_cast<std::int64_t>(table.entry(note)) - static_cast<std::int64_t>(frequency));
            if (distance > best) break;
            best = distance;
            result = NoteTable::Match{note, table.entry(note)};
        }
        return result;
    };
    std::vector<std::uint32_t> frequencies;
    for (std::uint32_t f = 0; f <= 0x20000; ++f) frequencies.push_back(f);
    for (const std::uint32_t f : {100277u, 100278u, 100279u, 0xFFFFFFFFu}) frequencies.push_back(f);
    for (const std::uint32_t f : frequencies) ASSERT_EQ(table.nearestNote(f), scan(f)) << f;
    EXPECT_FALSE(table.nearestNote(100279));  // 100001 above entry 0
    EXPECT_TRUE(table.nearestNote(100278));
}

TEST(NoteTable, WheelValue) {
    const NoteTable table;
    EXPECT_EQ(table.wheelValue(1000.f, 1000.f, 2), 8192);
    EXPECT_EQ(table.wheelValue(1000.f, 1000.f, 0), 8192);
    EXPECT_EQ(table.wheelValue(2000.f, 1000.f, 12), 16382);  // just below 16383 with the float ratio
    EXPECT_EQ(table.wheelValue(2000.f, 1000.f, 11), -1);
    EXPECT_EQ(table.wheelValue(500.f, 1000.f, 12), 0);  // -12 semitones, a shade more than -12
    EXPECT_EQ(table.wheelValue(500.f, 1000.f, 24), 4096);
    EXPECT_EQ(table.wheelValue(0.f, 1000.f, 96), -1);
    EXPECT_EQ(table.wheelValue(1000.f, 0.f, 96), -1);
    const int up = table.wheelValue(static_cast<float>(table.entry(49)), static_cast<float>(table.entry(48)), 2);
    EXPECT_NEAR(up, 8192 + 8191 / 2, 20);  // truncated entries: not exactly a semitone
}
