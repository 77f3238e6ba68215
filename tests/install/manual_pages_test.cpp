// The manual pages cover every option: each long option the programs' own
// help lists (the command-line program, each of its commands, the desktop
// program), and every key of the section "Options" that --set accepts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/settings_store.h"
#include "support/file_text.h"

using namespace resonote;

namespace {

// An empty page is reported with EXPECT_, because the ASSERT_ macros only work in functions that
// return void. The calling test therefore goes on and also fails on the names it looks for.
std::string manualPage(const std::string& name) {
    const std::string text = readFile(std::string(RESONOTE_SOURCE_DIR) + "/packaging/" + name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// What a program prints on standard output.
std::string outputOf(const std::string& command) {
    std::string output;
    // popen runs the command through the shell and the pipe carries only standard output. If it
    // gives no pipe, the result stays empty, so callers have to check for text they expect.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
        pclose(pipe);
    }
    return output;
}

std::set<std::string> longOptions(const std::string& help) {
    std::set<std::string> options;
    // The name has to follow a space, comma, bracket or the start, and group 2 holds it without
    // the dashes: "[--dry-run=N]" gives "dry-run".
    static const std::regex option("(^|[ ,\\[])--([a-z][a-z0-9-]*)");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) options.insert((*it)[2]);
    return options;
}

// The commands listed under "Subcommands:" of the main help.
std::vector<std::string> subcommands(const std::string& help) {
    std::vector<std::string> names;
    // Without the heading, find returns npos, the largest size. std::min brings that down to
    // help.size(), so substr gives an empty text instead of throwing.
    std::istringstream lines(help.substr(std::min(help.size(), help.find("Subcommands:"))));
    std::string line;
    // Drops the heading line itself.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        // A line indented by at least two spaces gives its first word, up to the end of the help:
        // "  convert  Write a file" gives "convert".
        if (line.rfind("  ", 0) == 0 && words >> name) names.push_back(name);
    }
    return names;
}

// In roff a minus is written "\-".
bool mentions(const std::string& page, const std::string& option) {
    std::string escaped = "\\-\\-";
    // "dry-run" is searched for as "\-\-dry\-run".
    for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    return page.find(escaped) != std::string::npos;
}

const std::string kBin = RESONOTE_BIN_DIR;

TEST(ManualPages, ResonoteListsEveryOptionOfEveryCommand) {
    const std::string page = manualPage("resonote.1");
    const std::string help = outputOf(kBin + "/resonote --help");
    // Stops here when the program did not run, since the loops below would have nothing to check.
    ASSERT_NE(help.find("Usage:"), std::string::npos) << "resonote --help printed nothing";
    const std::vector<std::string> commands = subcommands(help);
    EXPECT_FALSE(commands.empty());
    std::set<std::string> options = longOptions(help);
    for (const std::string& command : commands) {
        EXPECT_NE(page.find(".B " + command), std::string::npos) << "command " << command;
        const std::set<std::string> more = longOptions(outputOf(kBin + "/resonote " + command + " --help"));
        EXPECT_FALSE(more.empty()) << command;
        // The set merges options that several commands share, so a missing one is reported once.
        options.insert(more.begin(), more.end());
    }
    for (const std::string& option : options) EXPECT_TRUE(mentions(page, option)) << "--" << option;
}

TEST(ManualPages, ResonoteListsEveryOptionKey) {
    const std::string page = manualPage("resonote.1");
    for (const SettingKey& key : settings_keys::optionKeys()) {
        const std::string name(key.name);
        // The key has to stand alone: "BPM" inside "Detect_BPM" does not count, because an
        // underscore precedes it.
        EXPECT_TRUE(std::regex_search(page, std::regex("(^|[^A-Za-z0-9_])" + name + "($|[^A-Za-z0-9_])"))) << name;
    }
}

TEST(ManualPages, ResonotewListsEveryOption) {
    if (!std::ifstream(kBin + "/resonotew")) GTEST_SKIP() << "the desktop program is not built";
    const std::string page = manualPage("resonotew.1");
    const std::set<std::string> options = longOptions(outputOf(kBin + "/resonotew --help"));
    // Two options known to exist show that the help was really captured; with an empty set the
    // loop below would pass unnoticed.
    EXPECT_TRUE(options.count("screenshots") && options.count("version"));
    for (const std::string& option : options) EXPECT_TRUE(mentions(page, option)) << "--" << option;
}

}  // namespace
