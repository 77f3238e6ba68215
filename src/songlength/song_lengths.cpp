// Song lengths of a loaded tune from either kind of database.
#include "songlength/song_lengths.h"

#include <cstring>

#include "songlength/md5.h"
#include "tune/tune.h"

namespace resonote {

namespace {
constexpr char kNoEntry[] = "No database entry for this sidtune!";
constexpr char kNotADatabase[] = "File doesn't appear to be a songlength database!";
}  // namespace

std::string tuneFingerprint(const Tune& tune) {
    if (tune.cachedData().empty()) {
        return {};
    }
    Md5 md5;
    tune.computeFingerprint(md5);
    md5.finalize();
    return md5.hexDigest();
}

std::string dataFileMd5(const Tune& tune) {
    const auto data = tune.cachedData();
    return data.empty() ? std::string() : md5Hex(data);
}

SongLength findSongLength(SonglengthSource& database, const Tune& tune, int song) {
    SongLength result;
    const std::string fingerprint = tuneFingerprint(tune);
    if (fingerprint.empty()) {
        database.lookup({}, song, result.seconds);  // leaves the database's "no entry" text
        result.message = database.errorText();
        return result;
    }
    result.found = database.lookup(fingerprint, song, result.seconds);
    result.message = database.errorText();
    // Only a missing entry sends us to the other key: an entry with too few
    // songs is the database's answer for this tune.
    if (!result.found && std::strcmp(result.message, kNoEntry) == 0) {
        result.found = database.lookup(dataFileMd5(tune), song, result.seconds);
        result.message = database.errorText();
    }
    return result;
}

bool loadSonglengthDatabase(SonglengthDatabase& database, const std::string& setting, std::string& problem) {
    problem.clear();
    if (setting == "None") {
        return false;
    }
    if (!database.load(setting)) {
        problem = database.errorText();
        return false;
    }
    if (database.entryCount() == 0) {
        problem = kNotADatabase;
        return false;
    }
    return true;
}

}  // namespace resonote
