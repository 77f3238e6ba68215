// Paths and file helpers shared by the core tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/file_text.h"
#include "support/scratch_folder.h"

inline std::string exampleTune(const std::string& name) { return std::string(RESONOTE_EXAMPLES_DIR) + "/" + name; }

// A fresh, empty folder for one test, inside the process's own folder.
inline std::filesystem::path testFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder =
        fixtures::processFolder() / "core" / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
