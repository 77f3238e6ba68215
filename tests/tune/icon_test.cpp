// Amiga icon tool types: the disk object checks, walking image and border
// renders, the tool type table and its six required keys.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tune/icon_test_builder.h"
#include "tune/tune.h"

using namespace resonote;

namespace {

using Bytes = std::vector<std::uint8_t>;
using icontest::IconLayout;
using icontest::withNul;

// Builds icon files in memory with the icontest helpers and checks which ones Tune::readIcon
// accepts and what it fills in. Tests start from completeIcon, change its layout or patch bytes of
// the built icon, and pass the result to a Tune together with a data file. Patched offsets follow
// the order of the parts: a 78-byte disk object, the renders, the default tool behind its 4-byte
// length, then the tool type table. A declined icon makes readIcon return false.
constexpr char kFormat[] = "Raw plus PlaySID icon tooltype file (INFO)";
// Load address 0x1000, low byte first, followed by one byte of program.
const Bytes kData{0x00, 0x10, 0x60};

// The baseline that readIcon accepts. Its 100 bytes of renders and its default tool "PlaySID" are
// built into the offsets that later tests patch.
IconLayout completeIcon() {
    IconLayout layout;
    layout.toolTypes = icontest::playSidToolTypes();
    return layout;
}

TEST(Icon, CompleteIconFillsTheRecord) {
    IconLayout layout = completeIcon();
    // Load address 0000 means that the data file begins with its own address, so two bytes are
    // used up and dataOffset becomes 2.
    layout.toolTypes = icontest::playSidToolTypes("0000,1000,1003", "40,2", "00000003");
    Tune tune;
    ASSERT_TRUE(tune.readIcon(kData, icontest::buildIcon(layout)));
    const TuneInfo& info = tune.info();
    EXPECT_STREQ(info.formatName, kFormat);
    EXPECT_EQ(info.loadAddress, 0x1000) << "from the data file";
    EXPECT_EQ(tune.dataOffset(), 2u);
    EXPECT_EQ(info.initAddress, 0x1000);
    EXPECT_EQ(info.playAddress, 0x1003);
    EXPECT_EQ(info.songCount, 40);
    EXPECT_EQ(info.defaultSong, 2);
    EXPECT_STREQ(info.title, "Icon tune");
    EXPECT_STREQ(info.author, "Icon author");
    EXPECT_STREQ(info.copyright, "1989 Icon");
    EXPECT_EQ(info.infoStrings[1], info.author);
    EXPECT_EQ(info.infoStringCount, 3);
    EXPECT_FALSE(info.needsMusPlayer);
    // Speed 00000003 has bits 0 and 1 set, for songs 1 and 2. The 32 bits start again at song 33,
    // since (33 - 1) % 32 = 0, so songs 33 and 34 share them.
    for (const std::uint16_t song : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{33}, std::uint16_t{34}}) {
        tune.selectSong(song);
        EXPECT_EQ(tune.info().songSpeed, 60) << song;
    }
    tune.selectSong(3);
    EXPECT_EQ(tune.info().songSpeed, 0);
}

TEST(Icon, EveryRenderLayoutIsSteppedOver) {
    struct Case {
        const char* name;
        bool images, first, second;
        std::uint16_t width, height, depth;
        std::uint8_t planePick, borderPairs;
        std::size_t renderBytes;  // bytes between the disk object and the default tool
    };
    // An image takes 20 bytes plus its planes, a border 16 bytes plus 4 for each pair, so 5 pairs
    // give 16 + 20 = 36. Without picked planes only the 20 bytes remain, whatever the width and
    // height.
    const Case cases[] = {
        // 20 + ((17 + 15) / 16) * 10 * 2 planes * 2 = 100 bytes per image
        {"one image", true, true, false, 17, 10, 2, 3, 0, 100},
        {"two images", true, true, true, 17, 10, 2, 3, 0, 200},
        {"selected image only", true, false, true, 17, 10, 2, 3, 0, 100},
        // plane pick bits above the depth do not count: one plane
        {"depth 1 of pick 3", true, true, false, 16, 4, 1, 3, 0, 20 + 8},
        {"no planes picked", true, true, false, 320, 200, 3, 0, 0, 20},
        {"one border", false, true, false, 0, 0, 0, 0, 5, 16 + 20},
        {"two borders", false, true, true, 0, 0, 0, 0, 3, 2 * (16 + 12)},
        {"no renders", true, false, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        IconLayout layout = completeIcon();
        layout.images = c.images;
        layout.firstRender = c.first;
        layout.secondRender = c.second;
        layout.width = c.width;
        layout.height = c.height;
        layout.depth = c.depth;
        layout.planePick = c.planePick;
        layout.borderPairs = c.borderPairs;
        const Bytes icon = icontest::buildIcon(layout);
        // The size difference from an icon without renders checks the builder first, so that a
        // failure of readIcon below points to the reader.
        IconLayout bare = completeIcon();
        bare.firstRender = bare.secondRender = false;
        EXPECT_EQ(icon.size(), icontest::buildIcon(bare).size() + c.renderBytes) << c.name;
        Tune tune;
        EXPECT_TRUE(tune.readIcon(kData, icon)) << c.name;
        // The tool types come after the renders, so this text is right only if exactly the render
        // bytes were stepped over.
        EXPECT_STREQ(tune.info().copyright, "1989 Icon") << c.name;
    }
}

TEST(Icon, ForeignOrDamagedDiskObjectsAreDeclined) {
    const Bytes good = icontest::buildIcon(completeIcon());
    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    };
    // Each row spoils one byte of an otherwise valid icon, so the refusal can come only from that
    // byte. 0xE3 ^ 0xFF is 0x1C, which is sure to differ from the good value 0xE3.
    const Case cases[] = {
        {"magic", 0, 0xE3 ^ 0xFF}, {"magic low", 1, 0x11}, {"version", 3, 2},
        {"tool icon", 48, 3},      {"drawer icon", 48, 2},
    };
    for (const Case& c : cases) {
        Bytes icon = good;
        icon[c.at] = c.value;
        Tune tune;
        EXPECT_FALSE(tune.readIcon(kData, icon)) << c.name;
        EXPECT_STREQ(tune.info().formatName, "") << c.name;
    }
}

TEST(Icon, TruncatedIconsAreDeclinedAtEveryLength) {
    IconLayout layout = completeIcon();
    // With a second image the cuts also fall inside that one. The full length at the end shows
    // that the missing bytes alone caused the refusals.
    layout.secondRender = true;
    const Bytes good = icontest::buildIcon(layout);
    for (std::size_t length = 0; length < good.size(); ++length) {
        const Bytes head(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        Tune tune;
        EXPECT_FALSE(tune.readIcon(kData, head)) << length;
    }
    Tune tune;
    EXPECT_TRUE(tune.readIcon(kData, good));
}

TEST(Icon, RendersRunningPastTheEndAreDeclined) {
    // An image claiming about 1 GiB of bitmap in an icon of a few hundred bytes.
    Bytes icon = icontest::buildIcon(completeIcon());
    // Width, height, depth and plane pick lie at offsets 4, 6, 8 and 14 of the image that begins
    // at 78. The width also tests the rounding: in 16 bits 65535 + 15 would wrap to 14 and give 0
    // words a row instead of 4096.
    icontest::put16(icon, 78 + 4, 0xFFFF);
    icontest::put16(icon, 78 + 6, 0xFFFF);
    icontest::put16(icon, 78 + 8, 8);
    icon[78 + 14] = 0xFF;
    Tune tune;
    EXPECT_FALSE(tune.readIcon(kData, icon));

    // A second image whose structure begins beyond the end of the icon.
    IconLayout two = completeIcon();
    two.secondRender = true;
    Bytes second = icontest::buildIcon(two);
    icontest::put16(second, 78 + 6, 200);  // the first image now swallows the rest
    EXPECT_FALSE(tune.readIcon(kData, second));
}

TEST(Icon, EachOfTheSixKeysIsRequired) {
    const std::vector<std::string> all = icontest::playSidToolTypes();
    for (std::size_t missing = 0; missing < all.size(); ++missing) {
        IconLayout layout = completeIcon();
        layout.toolTypes = all;
        layout.toolTypes.erase(layout.toolTypes.begin() + static_cast<std::ptrdiff_t>(missing));
        // Takes the place of the removed text, so the table still has six entries and the refusal
        // is due to the key, not the count.
        layout.toolTypes.push_back(withNul("SIDSONG=YES"));
        Tune tune;
        EXPECT_FALSE(tune.readIcon(kData, icontest::buildIcon(layout))) << "without " << all[missing];
    }
    IconLayout none = completeIcon();
    none.toolTypes = {withNul("FILETYPE=PlaySID"), withNul("DONOTWAIT")};
    Tune tune;
    EXPECT_FALSE(tune.readIcon(kData, icontest::buildIcon(none)));
}

TEST(Icon, ToolTypesOfSixtyFiveBytesAreRefused) {
    for (std::size_t length : {64u, 65u, 200u}) {
        IconLayout layout = completeIcon();
        // "X=" and the NUL account for the 3, so the limit of 64 includes the NUL. It holds for
        // keys the reader has no use for as well.
        layout.toolTypes.push_back(withNul("X=" + std::string(length - 3, 'x')));
        ASSERT_EQ(layout.toolTypes.back().size(), length);
        Tune tune;
        EXPECT_EQ(tune.readIcon(kData, icontest::buildIcon(layout)), length <= 64) << length;
    }
}

TEST(Icon, TextsKeepThirtyOneCharacters) {
    IconLayout layout = completeIcon();
    // Relies on the order of playSidToolTypes, with the name at 3 and the author at 4. They are
    // replaced, not appended, so each key stays present once.
    layout.toolTypes[3] = withNul("NAME=" + std::string(40, 'N'));
    layout.toolTypes[4] = withNul("author=lower case key");
    Tune tune;
    ASSERT_TRUE(tune.readIcon(kData, icontest::buildIcon(layout)));
    EXPECT_EQ(std::string(tune.info().title), std::string(31, 'N'));
    EXPECT_STREQ(tune.info().author, "lower case key");
}

TEST(Icon, AddressNumbers) {
    struct Case {
        std::string toolType;
        bool accepted;
        std::uint16_t load, init, play;
    };
    // Hex digits may have either case, and ',' and ':' both separate. When the second number is
    // missing, init takes the load address, as in the 1000,1000,0 row, while a missing play
    // address stays 0.
    const Case cases[] = {
        {withNul("ADDRESS=c000,C003,c006"), true, 0xC000, 0xC003, 0xC006},
        {withNul("ADDRESS=c000:C003:c006"), true, 0xC000, 0xC003, 0xC006},
        // The NUL that ends one number ends the next ones too: they read 0.
        {withNul("ADDRESS=1000"), true, 0x1000, 0x1000, 0},
        {withNul("ADDRESS=1000,2000"), true, 0x1000, 0x2000, 0},
        // Stored without its NUL, the last number runs off the text.
        {"ADDRESS=1000,2000,3000", false, 0, 0, 0},
        {"ADDRESS=1000", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        IconLayout layout = completeIcon();
        layout.toolTypes[0] = c.toolType;
        Tune tune;
        ASSERT_EQ(tune.readIcon(kData, icontest::buildIcon(layout)), c.accepted) << c.toolType;
        if (c.accepted) {
            EXPECT_EQ(tune.info().loadAddress, c.load) << c.toolType;
            EXPECT_EQ(tune.info().initAddress, c.init) << c.toolType;
            EXPECT_EQ(tune.info().playAddress, c.play) << c.toolType;
            // The address came from the icon, so no data bytes are used up and the program starts
            // at the first one.
            EXPECT_EQ(tune.dataOffset(), 0u);
        }
    }
}

TEST(Icon, LoadAddressFromTheData) {
    const Bytes icon = icontest::buildIcon(completeIcon());
    Tune detect;
    EXPECT_TRUE(detect.readIcon({}, icon)) << "without data the icon is only recognised";
    EXPECT_EQ(detect.info().loadAddress, 0);

    Tune oneByte;
    EXPECT_FALSE(oneByte.readIcon(Bytes{0x00}, icon)) << "a one-byte data file has no load address";

    Tune twoBytes;
    // The address alone is enough; no program byte has to follow it.
    EXPECT_TRUE(twoBytes.readIcon(Bytes{0x34, 0x12}, icon));
    EXPECT_EQ(twoBytes.info().loadAddress, 0x1234);
}

TEST(Icon, SidplayerMark) {
    IconLayout layout = completeIcon();
    // Key and value are accepted in lower case. The mark is optional: CompleteIconFillsTheRecord
    // has none and reads false.
    layout.toolTypes.insert(layout.toolTypes.begin(), withNul("sidsong=yes"));
    Tune tune;
    ASSERT_TRUE(tune.readIcon(kData, icontest::buildIcon(layout)));
    EXPECT_TRUE(tune.info().needsMusPlayer);
}

TEST(Icon, IconWithoutDefaultToolIsRead) {
    IconLayout layout = completeIcon();
    layout.defaultTool.reset();
    Tune tune;
    ASSERT_TRUE(tune.readIcon(kData, icontest::buildIcon(layout)));
    EXPECT_STREQ(tune.info().title, "Icon tune");
}

TEST(Icon, BrokenToolTypeTablesAreDeclined) {
    Bytes icon = icontest::buildIcon(completeIcon());
    // The table size sits right after the default tool text "PlaySID\0".
    const std::size_t table = 78 + 100 + 4 + 8;
    // Guards that offset: six texts are stored as (6 + 1) * 4 = 28, in the low byte of a
    // big-endian number. If the builder's layout moves, the test stops here and does not patch the
    // wrong bytes.
    ASSERT_EQ(icon[table + 3], (6 + 1) * 4);
    struct Case {
        const char* name;
        std::uint32_t size;
        bool accepted;
    };
    // The size stands for one more than the number of texts, so 4 means none. For 0 an unchecked
    // subtraction of that one would wrap to a huge count.
    const Case cases[] = {
        {"no texts", 4, false},
        {"empty table", 0, false},
        {"fewer texts than stored", 4 * 4, false},  // stops before SPEED..COPYRIGHT
        {"more texts than stored", 20 * 4, false},  // runs off the end
        {"huge", 0xFFFFFFF0u, false},
        {"exact", 7 * 4, true},
    };
    for (const Case& c : cases) {
        Bytes patched = icon;
        icontest::put32(patched, table, c.size);
        Tune tune;
        EXPECT_EQ(tune.readIcon(kData, patched), c.accepted) << c.name;
    }
    Bytes hugeTool = icon;
    // The length field is at 182. In 32 bits 182 + 0xFFFFFFFF wraps to 181, which lies inside the
    // icon, so an end worked out that way would seem valid.
    icontest::put32(hugeTool, 78 + 100, 0xFFFFFFFFu);
    Tune tune;
    EXPECT_FALSE(tune.readIcon(kData, hugeTool)) << "default tool longer than the icon";
}

}  // namespace
