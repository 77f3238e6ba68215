// Reading the HVSC song-length databases the plain way, for tests that check
// the program against them: HVSC puts the tune's path in a comment line
// ("; /MUSICIANS/...") right above its entry.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "songlength/songlength_database.h"

using namespace resonote;

namespace hvsc {

// HVSC path of each tune -> its entry line ("<key>=<times>").
inline std::map<std::string, std::string> entriesByPath(const std::filesystem::path& database) {
    std::map<std::string, std::string> entries;
    std::ifstream in(database, std::ios::binary);
    std::string line, path;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("; /", 0) == 0) {
            path = line.substr(2);
        } else if (!path.empty() && line.size() > 33 && line[32] == '=') {
            entries[path] = line;
            path.clear();
        }
    }
    return entries;
}

inline std::string key(const std::string& entry) { return entry.substr(0, 32); }

// The seconds of each song of an entry line.
inline std::vector<int> songSeconds(const std::string& entry) {
    std::vector<int> seconds;
    std::istringstream times(entry.substr(33));
    for (std::string value; times >> value;) {
        seconds.push_back(parseSongTime(value));
    }
    return seconds;
}

}  // namespace hvsc
