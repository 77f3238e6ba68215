// Finding the playing time of a song of a loaded tune.
//
// Two kinds of database exist: the classic one keyed by the tune's
// fingerprint (Tune::computeFingerprint) and the newer one keyed by the MD5
// of the whole tune file. A lookup tries the fingerprint first and, when the
// database has no entry for it, the whole-file MD5, so either file works.
#pragma once

#include <string>

#include "songlength/songlength_database.h"

namespace resonote {

class Tune;

// The fingerprint as 32 lowercase hexadecimal digits; empty when no tune is
// loaded.
std::string tuneFingerprint(const Tune& tune);

// The MD5 of the data file as loaded (decompressed), as 32 lowercase
// hexadecimal digits; empty when no tune is loaded.
std::string dataFileMd5(const Tune& tune);

struct SongLength {
    bool found = false;
    int seconds = 0;           // the database's length, when found
    const char* message = "";  // the database's text: "No error." or why not
};

// The length of `song` (1-based) of `tune`: by fingerprint, then by
// whole-file MD5.
SongLength findSongLength(SonglengthSource& database, const Tune& tune, int song);

// Loads the database named by the "Songlength_Database" setting, as the
// program does at start-up, without showing anything. Returns whether a
// usable database is loaded. When it returns false for a value other than
// "None", `problem` holds the text to show, and the setting should be reset
// to "None": either the database's errorText() or
// "File doesn't appear to be a songlength database!" for a file without
// entries. `problem` is empty for "None".
bool loadSonglengthDatabase(SonglengthDatabase& database, const std::string& setting, std::string& problem);

}  // namespace resonote
