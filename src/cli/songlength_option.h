// The --songlengths option that `info` and `convert` share: the database the
// user names must be usable, or the command stops with the reason on stderr.
#pragma once

#include <iostream>
#include <string>

#include "songlength/song_lengths.h"
#include "songlength/songlength_database.h"

namespace resonote {

inline bool loadNamedSonglengthDatabase(SonglengthDatabase& database, const std::string& path) {
    std::string problem;
    if (loadSonglengthDatabase(database, path, problem)) {
        return true;
    }
    // "None" loads nothing and leaves `problem` empty; the database says why.
    std::cerr << "resonote: " << path << ": " << (problem.empty() ? database.errorText() : problem.c_str()) << '\n';
    return false;
}

}  // namespace resonote
