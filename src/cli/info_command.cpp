// `resonote info [--json] FILE...`: loads each file as a tune and shows every
// field of its TuneInfo and the loader's status text, with the interrupt
// handler of a song not started (info runs none of the tune's code).
//
// For people: aligned "field: value" lines, addresses as $XXXX, one block per
// file; RSID tunes and PSID versions 3 and 4 get the lines of the fields the
// older versions lack (RSID-ness, header version, the SIDs and their
// models). With --json: one JSON object per file and line (JSON Lines) whose
// keys are "file" (the name as given, bytes that are not UTF-8 escaped, see
// json_text.h), the field names and "ok". A loaded tune has its default song
// selected first, so the speed fields describe that song.
//
// With --songlengths DATABASE each file also gets its song-length fingerprint
// and the database's length of every song (fingerprint first, then the MD5 of
// the whole file, so old and new databases both work).
//
// Exit status: 0 when every file loaded, 1 when any did not (or the database
// cannot be used), 2 for usage.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "c64/song_start.h"
#include "cli/command.h"
#include "cli/json_text.h"
#include "cli/songlength_option.h"
#include "cli/text_output.h"
#include "songlength/song_lengths.h"
#include "songlength/songlength_database.h"
#include "tune/tune.h"

namespace resonote {

namespace {

using Json = nlohmann::ordered_json;

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
    std::string songlengths;  // database path; empty = none
};

// What the database says about one tune.
struct TuneLengths {
    std::string fingerprint;                  // empty when the tune did not load
    std::vector<std::optional<int>> seconds;  // per song; empty = unknown
};

TuneLengths lengthsOf(SonglengthDatabase& database, const Tune& tune) {
    TuneLengths lengths;
    if (!tune.ok()) {
        return lengths;
    }
    lengths.fingerprint = tuneFingerprint(tune);
    for (int song = 1; song <= tune.info().songCount; ++song) {
        const SongLength length = findSongLength(database, tune, song);
        lengths.seconds.push_back(length.found ? std::optional<int>(length.seconds) : std::nullopt);
    }
    return lengths;
}

Json tuneText(const char* text) { return text != nullptr ? Json(latin1ToUtf8(text)) : Json(nullptr); }

Json infoToJson(const TuneInfo& info, const SongStart& start, bool ok) {
    Json infoStrings = Json::array();
    for (int i = 0; i < info.infoStringCount && i < static_cast<int>(info.infoStrings.size()); ++i) {
        infoStrings.push_back(tuneText(info.infoStrings[static_cast<std::size_t>(i)]));
    }
    // Only the SIDs the tune has.
    Json sidAddresses = Json::array();
    Json sidModels = Json::array();
    for (int sid = 0; sid < info.sidCount && sid < TuneInfo::kMaxSids; ++sid) {
        sidAddresses.push_back(info.sidAddresses[static_cast<std::size_t>(sid)]);
        sidModels.push_back(info.sidModels[static_cast<std::size_t>(sid)]);
    }
    return Json{
        {"formatName", info.formatName},
        {"speedText", info.speedText},
        {"loadAddress", info.loadAddress},
        {"initAddress", info.initAddress},
        {"playAddress", info.playAddress},
        {"defaultSong", info.defaultSong},
        {"songCount", info.songCount},
        {"irqAddress", start.irqAddress},
        {"currentSong", info.currentSong},
        {"songSpeed", info.songSpeed},
        {"songClock", info.songClock},
        {"needsMusPlayer", info.needsMusPlayer},
        {"playSidSpecific", info.playSidSpecific},
        {"clock", info.clock},
        {"sidModel", info.sidModel},
        {"loadAddressRepeated", info.loadAddressRepeated},
        {"relocStartPage", info.relocStartPage},
        {"relocPageCount", info.relocPageCount},
        {"reservedWord", info.reservedWord},
        {"infoStringCount", info.infoStringCount},
        {"infoStrings", std::move(infoStrings)},
        {"title", tuneText(info.title)},
        {"author", tuneText(info.author)},
        {"copyright", tuneText(info.copyright)},
        {"dataFileLength", info.dataFileLength},
        {"c64DataLength", info.c64DataLength},
        // File names are the file system's bytes (normally UTF-8 already).
        {"directory", info.directory},
        {"dataFileName", info.dataFileName},
        {"infoFileName", info.infoFileName},
        {"statusText", info.statusText},
        {"rsid", info.rsid},
        {"formatVersion", info.formatVersion},
        {"sidCount", info.sidCount},
        {"sidAddresses", std::move(sidAddresses)},
        {"sidModels", std::move(sidModels)},
        {"ok", ok},
    };
}

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "$%0*X", digits, value);
    return text;
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }

std::string printableText(const char* text) { return text != nullptr ? latin1ToPrintableUtf8(text) : "(none)"; }

void printField(std::ostream& out, const char* name, const std::string& value) {
    constexpr int width = 21;  // "loadAddressRepeated:" and a blank
    std::string label = *name != '\0' ? std::string(name) + ':' : std::string();
    label.resize(width, ' ');
    out << label << value << '\n';
}

void printLengths(std::ostream& out, const TuneLengths& lengths) {
    printField(out, "fingerprint", lengths.fingerprint);
    std::string seconds;
    for (const auto& length : lengths.seconds) {
        if (!seconds.empty()) {
            seconds += ' ';
        }
        seconds += length ? std::to_string(*length) : std::string("-");
    }
    printField(out, "songLengths", seconds);
}

Json lengthsToJson(const TuneLengths& lengths) {
    Json seconds = Json::array();
    for (const auto& length : lengths.seconds) {
        seconds.push_back(length ? Json(*length) : Json(nullptr));
    }
    return Json{
        {"fingerprint", lengths.fingerprint.empty() ? Json(nullptr) : Json(lengths.fingerprint)},
        {"songLengths", std::move(seconds)},
    };
}

void printInfo(std::ostream& out, const std::string& file, const TuneInfo& info, const SongStart& start, bool ok) {
    printField(out, "file", file);
    printField(out, "ok", yesNo(ok));
    printField(out, "formatName", info.formatName);
    printField(out, "speedText", info.speedText);
    printField(out, "loadAddress", hex(info.loadAddress, 4));
    printField(out, "initAddress", hex(info.initAddress, 4));
    printField(out, "playAddress", hex(info.playAddress, 4));
    printField(out, "defaultSong", std::to_string(info.defaultSong));
    printField(out, "songCount", std::to_string(info.songCount));
    printField(out, "irqAddress", hex(start.irqAddress, 4));
    printField(out, "currentSong", std::to_string(info.currentSong));
    printField(out, "songSpeed", std::to_string(info.songSpeed));
    printField(out, "songClock", std::to_string(info.songClock));
    printField(out, "needsMusPlayer", yesNo(info.needsMusPlayer));
    printField(out, "playSidSpecific", yesNo(info.playSidSpecific));
    printField(out, "clock", std::to_string(info.clock));
    printField(out, "sidModel", std::to_string(info.sidModel));
    printField(out, "loadAddressRepeated", yesNo(info.loadAddressRepeated));
    printField(out, "relocStartPage", hex(info.relocStartPage, 2));
    printField(out, "relocPageCount", std::to_string(info.relocPageCount));
    printField(out, "reservedWord", hex(info.reservedWord, 4));
    printField(out, "infoStringCount", std::to_string(info.infoStringCount));
    for (int i = 0; i < info.infoStringCount && i < static_cast<int>(info.infoStrings.size()); ++i) {
        printField(out, i == 0 ? "infoStrings" : "", printableText(info.infoStrings[static_cast<std::size_t>(i)]));
    }
    printField(out, "title", printableText(info.title));
    printField(out, "author", printableText(info.author));
    printField(out, "copyright", printableText(info.copyright));
    printField(out, "dataFileLength", std::to_string(info.dataFileLength));
    printField(out, "c64DataLength", std::to_string(info.c64DataLength));
    printField(out, "directory", info.directory);
    printField(out, "dataFileName", info.dataFileName);
    printField(out, "infoFileName", info.infoFileName);
    printField(out, "statusText", info.statusText);
    // Lines of their own for what PSID versions 1 and 2 cannot say, so that
    // those tunes keep their block as it was.
    if (info.rsid || info.formatVersion >= 3) {
        printField(out, "rsid", yesNo(info.rsid));
        printField(out, "formatVersion", std::to_string(info.formatVersion));
        printField(out, "sidCount", std::to_string(info.sidCount));
        std::string addresses;
        std::string models;
        for (int sid = 0; sid < info.sidCount && sid < TuneInfo::kMaxSids; ++sid) {
            addresses += (sid == 0 ? "" : " ") + hex(info.sidAddresses[static_cast<std::size_t>(sid)], 4);
            models += (sid == 0 ? "" : " ") + std::to_string(info.sidModels[static_cast<std::size_t>(sid)]);
        }
        printField(out, "sidAddresses", addresses);
        printField(out, "sidModels", models);
    }
}

int runInfo(const InfoOptions& options) {
    SonglengthDatabase database;
    const bool withLengths = !options.songlengths.empty();
    if (withLengths) {
        if (!loadNamedSonglengthDatabase(database, options.songlengths)) {
            return exitFailure;
        }
    }
    // info runs none of the tune's code: the engine's fields (the interrupt
    // handler) show a song that has not been started.
    const SongStart notStarted;
    int status = exitSuccess;
    bool first = true;
    for (const std::string& file : options.files) {
        Tune tune;
        const bool ok = tune.open(file);
        if (ok) {
            tune.selectSong(0);
        } else {
            status = exitFailure;
        }
        const TuneLengths lengths = withLengths ? lengthsOf(database, tune) : TuneLengths{};
        if (options.json) {
            // "file" first, as named: also for a file that did not load.
            Json object = Json{{"file", file}};
            object.update(infoToJson(tune.info(), notStarted, ok));
            if (withLengths) {
                object.update(lengthsToJson(lengths));
            }
            std::cout << jsonLine(object) << '\n';
        } else {
            if (!first) {
                std::cout << '\n';
            }
            printInfo(std::cout, file, tune.info(), notStarted, ok);
            if (withLengths) {
                printLengths(std::cout, lengths);
            }
        }
        first = false;
    }
    std::cout.flush();
    return status;
}

}  // namespace

void addInfoCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* info = app.add_subcommand("info", "Show what tune files hold: format, addresses, songs, texts");
    info->add_option("FILE", options->files, "Tune files (PSID, RSID, MUS, info or icon file with its data file)")
        ->required();
    info->add_flag("--json", options->json, "One JSON object per file and line");
    info->add_option("--songlengths", options->songlengths,
                     "Song-length database (Songlengths.txt or Songlengths.md5): add each tune's "
                     "fingerprint and song lengths")
        ->type_name("DATABASE");
    info->callback([options, &exitStatus] { exitStatus = runInfo(*options); });
}

}  // namespace resonote
