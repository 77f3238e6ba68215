// PowerPacker decompression: files made by the test cruncher, the real PP20
// file of the shared tunes, and damaged streams.
#include "tune/powerpacker.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tune/powerpacker_test_packer.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The message for a file that has the signature and a known table but whose stream or trailer does
// not hold up, unlike the two messages for files that do not count as packed at all.
constexpr char kCorrupt[] = "PowerPacker: Packed data is corrupt";

// Text with repeats near and far, a long run of one byte (matches that overlap
// what they produce) and a stretch of noise that only literals can carry.
Bytes sampleData(std::size_t length = 3000) {
    // Each round adds 47 bytes of verse, 40 equal bytes and 23 of noise, 110 in all, so 3000 bytes
    // take 28 rounds cut back from 3080. The noise state carries over between rounds, so the noise
    // is not simply repeated. A shorter sample is a prefix of a longer one; 17 bytes are verse
    // only.
    Bytes data;
    const std::string verse = "Sing a song of sixpence, a pocket full of rye. ";
    std::uint32_t noise = 12345;
    while (data.size() < length) {
        data.insert(data.end(), verse.begin(), verse.end());
        data.insert(data.end(), 40, 0xEA);
        for (int i = 0; i < 23; ++i) {
            noise = noise * 1103515245u + 12345u;
            data.push_back(static_cast<std::uint8_t>(noise >> 16));
        }
    }
    data.resize(length);
    return data;
}

// Binary mode and the iterator pair keep zero bytes, which the packed files contain.
std::istringstream streamOf(const Bytes& bytes) {
    return std::istringstream(std::string(bytes.begin(), bytes.end()), std::ios::binary);
}

// One offset-width table with the message the decoder must report after reading it from the file.
struct TableCase {
    pptest::Table table;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the message for a failing
// parameter instead of its raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.message; }

class PowerPackerTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(PowerPackerTables, RoundTripsThroughEveryKnownTable) {
    const Bytes data = sampleData();
    const Bytes packed = pptest::pack(data, {GetParam().table, true});
    // Without matches the literals and their run counts would outgrow the input, so a smaller file
    // proves that the table's offset widths are really used.
    ASSERT_LT(packed.size(), data.size()) << "the fixture should contain matches";

    PowerPackerDecoder decoder;
    // Old contents of another size show that a successful decoding replaces the output and does
    // not append to it.
    Bytes out{1, 2, 3};
    auto in = streamOf(packed);
    ASSERT_TRUE(decoder.decode(in, out)) << decoder.message();
    EXPECT_TRUE(decoder.wasPacked());
    EXPECT_EQ(decoder.decodedLength(), data.size());
    EXPECT_STREQ(decoder.message(), GetParam().message);
    EXPECT_EQ(out, data);
    EXPECT_EQ(in.tellg(), 0) << "the stream is left at its start";
}

INSTANTIATE_TEST_SUITE_P(All, PowerPackerTables,
                         ::testing::Values(TableCase{pptest::kFast, "PowerPacker: fast compression"},
                                           TableCase{pptest::kMediocre, "PowerPacker: mediocre compression"},
                                           TableCase{pptest::kGood, "PowerPacker: good compression"},
                                           TableCase{pptest::kVeryGood, "PowerPacker: very good compression"},
                                           TableCase{pptest::kBest, "PowerPacker: best compression"}),
                         [](const ::testing::TestParamInfo<TableCase>& test) {
                             // "PowerPacker: very good compression" -> "very_good"
                             std::string name = test.param.message;
                             name = name.substr(name.find(": ") + 2);
                             name = name.substr(0, name.rfind(" compression"));
                             // GoogleTest accepts only letters, digits and underscores in the name
                             // of a parameterized test, so spaces have to go.
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST(PowerPacker, LiteralRunsOfEveryLengthClass) {
    // Runs of 1..3 bytes use the short count, 4 and more the extended one;
    // 7 needs an extension step of exactly 3 followed by 0.
    for (std::size_t length : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 100u, 1000u}) {
        const Bytes data = sampleData(length);
        // With matches off the whole sample becomes one literal run. For 1000 bytes the count 999
        // is written as 333 steps of 3 and a closing 0. Nothing follows the run, so the decoder
        // has to stop when the output is full.
        const Bytes packed = pptest::pack(data, {pptest::kFast, false});
        PowerPackerDecoder decoder;
        Bytes out;
        ASSERT_TRUE(decoder.decode(packed, out)) << length << ": " << decoder.message();
        EXPECT_EQ(out, data) << length;
    }
}

TEST(PowerPacker, OverlappingMatchRepeatsTheByteJustWritten) {
    // One literal, then a match of offset 0 that copies it 199 times.
    const Bytes data(200, 0x41);
    const Bytes packed = pptest::pack(data);
    // The literal takes 11 bits and the match 94: 10 for its class and offset, then 28 groups of 3
    // for the length. These 105 bits fill four words, which with 8 bytes of header and 4 of
    // trailer make 28 bytes.
    EXPECT_LT(packed.size(), 40u);
    PowerPackerDecoder decoder;
    Bytes out;
    ASSERT_TRUE(decoder.decode(packed, out)) << decoder.message();
    EXPECT_EQ(out, data);
}

TEST(PowerPacker, OutputHasNoTerminator) {
    const Bytes data = sampleData(17);
    PowerPackerDecoder decoder;
    Bytes out;
    ASSERT_TRUE(decoder.decode(pptest::pack(data), out));
    EXPECT_EQ(out.size(), 17u);
}

TEST(PowerPacker, RealFileDecodesToItsRawTwin) {
    const std::filesystem::path dir = std::filesystem::path(RESONOTE_SHARED_TUNES_DIR) / "powerpacker";
    if (!std::filesystem::exists(dir / "test_C1.pp") || !std::filesystem::exists(dir / "test_C1.raw")) {
        GTEST_SKIP() << "shared tunes not found in " << dir;
    }
    std::ifstream in(dir / "test_C1.pp", std::ios::binary);
    PowerPackerDecoder decoder;
    Bytes out;
    ASSERT_TRUE(decoder.decode(in, out)) << decoder.message();
    EXPECT_STREQ(decoder.message(), "PowerPacker: good compression");
    const Bytes raw = fixtures::readFile(dir / "test_C1.raw");
    EXPECT_EQ(decoder.decodedLength(), raw.size());
    // Sizes are compared first, and the contents then as one boolean, so a mismatch prints a short
    // message instead of the byte vectors.
    ASSERT_EQ(out.size(), raw.size());
    EXPECT_TRUE(out == raw) << "decoded bytes differ from test_C1.raw";
}

TEST(PowerPacker, NotPackedFilesAreLeftToTheCaller) {
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "Not compressed with PowerPacker (PP20)"},
        {"short", {'P', 'P'}, "Not compressed with PowerPacker (PP20)"},
        {"other", {'P', 'S', 'I', 'D', 0, 2, 0, 0x7c, 0, 0, 0, 0}, "Not compressed with PowerPacker (PP20)"},
        {"lower case", {'p', 'p', '2', '0', 9, 9, 9, 9, 0, 0, 0, 0}, "Not compressed with PowerPacker (PP20)"},
        {"unknown table",
         {'P', 'P', '2', '0', 9, 9, 9, 10, 0, 0, 0, 0, 0, 0, 1, 0},
         "PowerPacker: Unrecognized compression method"},
        {"table cut short", {'P', 'P', '2', '0', 9, 9}, "PowerPacker: Unrecognized compression method"},
    };
    for (const Case& c : cases) {
        PowerPackerDecoder decoder;
        // A marker byte that must survive, since a refused file may not touch the output.
        Bytes out{7};
        auto in = streamOf(c.file);
        EXPECT_FALSE(decoder.decode(in, out)) << c.name;
        EXPECT_FALSE(decoder.wasPacked()) << c.name;
        EXPECT_STREQ(decoder.message(), c.message) << c.name;
        EXPECT_EQ(out, Bytes{7}) << c.name;
        // Even the empty and cut-off files must leave no end-of-file or fail bit behind, and the
        // position must be back at 0, so that the caller can try the same stream as another
        // format.
        EXPECT_TRUE(in.good()) << c.name;
        EXPECT_EQ(in.tellg(), 0) << c.name;
    }
}

void expectCorrupt(const Bytes& file, const char* what) {
    PowerPackerDecoder decoder;
    Bytes out{7};
    auto in = streamOf(file);
    EXPECT_FALSE(decoder.decode(in, out)) << what;
    // This separates damage from a foreign file: the file is recognized as PowerPacker even though
    // decoding fails.
    EXPECT_TRUE(decoder.wasPacked()) << what;
    EXPECT_STREQ(decoder.message(), kCorrupt) << what;
    EXPECT_EQ(out, Bytes{7}) << what << ": a failed decoding leaves the output alone";
}

// A copy of `file` with the byte `fromEnd` places before its end replaced.
Bytes patchedFromEnd(Bytes file, std::size_t fromEnd, std::uint8_t value) {
    // Places count from 1, the last byte. In a packed file 1 is the unused-bit count and 4 to 2
    // are the decoded length, high byte first. A place before the start leaves the copy unchanged.
    if (fromEnd <= file.size()) {
        file[file.size() - fromEnd] = value;
    }
    return file;
}

TEST(PowerPacker, DamagedStreamsAreCorrupt) {
    const Bytes data = sampleData(500);
    const Bytes good = pptest::pack(data);
    ASSERT_GT(good.size(), 12u);

    // The decoded length is the 24-bit number in the last-but-one three bytes.
    expectCorrupt(patchedFromEnd(good, 3, static_cast<std::uint8_t>(good[good.size() - 3] + 1)),
                  "claims more output than the stream holds");
    // The length becomes 3, but the stream opens with one literal 0xEA and a 12-byte match, 13
    // bytes of output.
    expectCorrupt(patchedFromEnd(patchedFromEnd(patchedFromEnd(good, 4, 0), 3, 0), 2, 3),
                  "more bytes than the decoded length");
    // The packer pads to whole 32-bit words, so a valid count lies between 0 and 31.
    expectCorrupt(patchedFromEnd(good, 1, 32), "unused-bit count of a whole word");
    expectCorrupt(patchedFromEnd(good, 1, 0xFF), "unused-bit count out of range");
    expectCorrupt(Bytes(good.begin(), good.begin() + 8), "header only");
    // Header and trailer alone need 8 + 4 = 12 bytes.
    expectCorrupt(Bytes(good.begin(), good.begin() + 11), "no room for the trailer");
}

TEST(PowerPacker, MatchReachingPastTheOutputEndIsCorrupt) {
    // Decoding 4 bytes: one literal, then a 2-byte match 6 bytes back, which
    // lies beyond the end of the output.
    pptest::BitSink sink;
    // Flag 0 announces literals, and the next 2 bits, 0, make it a run of one byte.
    sink.put(0, 1);
    sink.put(0, 2);
    sink.put(0x55, 8);
    // After a literal run a match follows without a flag bit. Class 0 means 2 bytes, with an
    // offset as wide as the first table entry, 9 bits.
    sink.put(0, 2);
    // Offset 5 is distance 6. Output fills from the end, so the match writes index 2 and would
    // read index 8 of a 4-byte buffer.
    sink.put(5, 9);
    expectCorrupt(pptest::assemble(sink, pptest::kFast, 4), "match beyond the output");
}

TEST(PowerPacker, HugeClaimFromATinyFileIsRefusedUpFront) {
    const Bytes tiny{'P', 'P', '2', '0', 9, 10, 12, 13, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    PowerPackerDecoder decoder;
    Bytes out;
    EXPECT_FALSE(decoder.decode(tiny, out));
    EXPECT_TRUE(decoder.wasPacked());
    // The claimed length stays readable after the refusal, although the single stream word could
    // never produce 16777215 bytes.
    EXPECT_EQ(decoder.decodedLength(), 0xFFFFFFu);
    EXPECT_STREQ(decoder.message(), kCorrupt);
}

TEST(PowerPacker, TruncatedFilesNeverYieldTheirData) {
    const Bytes data = sampleData(400);
    const Bytes good = pptest::pack(data);
    // At least 9 bytes remain, so signature and table stay whole and the file still counts as
    // packed.
    for (std::size_t cut = 1; cut + 8 < good.size(); ++cut) {
        const Bytes head(good.begin(), good.end() - static_cast<std::ptrdiff_t>(cut));
        PowerPackerDecoder decoder;
        Bytes out;
        const bool ok = decoder.decode(head, out);
        EXPECT_TRUE(decoder.wasPacked());
        // The last four bytes left are now taken as the trailer and may happen to be plausible.
        // Success is therefore tolerated, but not with the original data.
        EXPECT_FALSE(ok && out == data) << "cut " << cut;
        if (!ok) {
            EXPECT_STREQ(decoder.message(), kCorrupt) << "cut " << cut;
        }
    }
}

TEST(PowerPacker, DecoderStartsAfreshOnEveryDecoding) {
    PowerPackerDecoder decoder;
    Bytes out;
    const Bytes data = sampleData(300);
    // This failure leaves a claimed length and an error behind, which the next decoding with the
    // same object must clear.
    EXPECT_FALSE(decoder.decode(Bytes{'P', 'P', '2', '0', 9, 9, 9, 9, 0, 0, 0xFF, 0xFF, 0xFF, 0}, out));
    ASSERT_TRUE(decoder.decode(pptest::pack(data, {pptest::kBest, true}), out));
    EXPECT_EQ(out, data);
    EXPECT_STREQ(decoder.message(), "PowerPacker: best compression");
    EXPECT_FALSE(decoder.decode(Bytes{'n', 'o'}, out));
    EXPECT_FALSE(decoder.wasPacked());
    EXPECT_EQ(decoder.decodedLength(), 0u);
    // The refused file resets length and packed state but leaves the earlier output in place.
    EXPECT_EQ(out, data);
}

TEST(PowerPacker, DecodersOnSeveralThreadsDoNotInterfere) {
    std::vector<Bytes> inputs, packed;
    for (std::size_t i = 0; i < 4; ++i) {
        Bytes data = sampleData(2000 + 500 * i);
        // The samples are prefixes of one another, so one byte is changed at a different place in
        // each to tell them apart.
        data[i] ^= 0x5A;
        packed.push_back(pptest::pack(data, {i % 2 ? pptest::kFast : pptest::kBest, true}));
        inputs.push_back(std::move(data));
    }
    // Both result vectors get their full size before any thread starts. Each thread then writes
    // only its own element, so no lock is needed.
    std::vector<Bytes> outputs(inputs.size());
    std::vector<int> okCount(inputs.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                PowerPackerDecoder decoder;
                if (decoder.decode(packed[i], outputs[i]) && outputs[i] == inputs[i]) {
                    ++okCount[i];
                }
            }
        });
    }
    for (std::thread& t : threads) {
        // Joining comes before the counts are read, and a thread still joinable at destruction
        // would end the program.
        t.join();
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(okCount[i], 20) << i;
    }
}

}  // namespace
