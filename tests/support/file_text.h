// readFile: the whole of a file as text, for tests that look at what a
// program or a writer left on disk (fixtures::readFile in tune_fixtures.h
// gives the bytes of a tune).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The bytes of a file as a string, or "" when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
