// Runs the built `resonote` program and collects what it prints.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "support/file_text.h"

namespace cli {

struct Result {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& argument) {
    std::string q = "'";
    for (const char c : argument) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

// How a run is started beyond its arguments.
struct RunSetup {
    std::string standardInput;  // a file to read as stdin; empty: inherited
    std::string shellPrefix;    // shell text before the program ("ulimit -s 1024;", "timeout 20")
};

// Runs build/bin/resonote with the arguments; stdout and stderr are kept apart.
// `environment` entries (NAME=VALUE) are set for this run only.
inline Result run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                  const RunSetup& setup = {}) {
    const std::filesystem::path errFile =
        std::filesystem::temp_directory_path() / ("resonote-cli-stderr-" + std::to_string(::getpid()));
    std::string command = setup.shellPrefix.empty() ? std::string() : setup.shellPrefix + ' ';
    for (const std::string& variable : environment) {
        command += variable + ' ';  // names and values of our own, no quoting needed
    }
    command += quoted(std::string(RESONOTE_BIN_DIR) + "/resonote");
    for (const std::string& a : arguments) {
        command += ' ' + quoted(a);
    }
    command += " 2>" + quoted(errFile.string());
    if (!setup.standardInput.empty()) {
        command += " <" + quoted(setup.standardInput);
    }
    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = readFile(errFile);
    std::filesystem::remove(errFile);
    return result;
}

// The whole of a file, or "" when it cannot be read.
using ::readFile;

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

}  // namespace cli
