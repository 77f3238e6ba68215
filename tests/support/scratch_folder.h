// ScratchFolder: a folder of its own for one test, removed afterwards; every
// test suite that writes files uses it. processFolder: the folder of this test
// process, for fixtures that keep files by the test's name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fixtures {

// A folder in the temporary folder that belongs to this process alone, so that
// test runs at the same time (a release and a sanitizer tree, other checkouts)
// never remove or overwrite each other's files; removed when the process ends.
inline const std::filesystem::path& processFolder() {
    struct Folder {
        ::pid_t owner = ::getpid();
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("resonote-process-" + std::to_string(owner));
        // A death test's child ends through exit() too: the folder is its parent's.
        ~Folder() {
            if (::getpid() != owner) return;
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

class ScratchFolder {
public:
    ScratchFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "resonote-";
        if (test != nullptr) {
            name += test->test_suite_name();
            name += '-';
            name += test->name();
        }
        // Unique per process and per folder, so folders may nest or overlap.
        static int folderCount = 0;
        name += '-';
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(++folderCount);
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // A test may have taken the write permission away to make writes fail.
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // Writes `bytes` to `name` (which may contain subfolders) and returns its path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
    std::string write(const std::string& name, const std::string& text) const {
        return write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // Empties the folder for the next files of the same test.
    void clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            std::filesystem::remove_all(entry.path());
        }
    }

private:
    std::filesystem::path path_;
};

}  // namespace fixtures
