// What the shell tests share: a settings store that remembers the order of
// its writes, tune files written on the fly, and a started application on
// the scripted desktop.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/resonotew_app.h"
#include "app/resonotew_doc.h"
#include "app/resonotew_view.h"
#include "app/resources.h"
#include "app/support/scripted_desktop.h"
#include "core/settings_store.h"
#include "support/scratch_folder.h"

using namespace resonote;

namespace app_test {

// A memory store that also lists every write, in order.
class RecordingSettingsStore : public SettingsStore {
public:
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const override {
        return values_.readInteger(section, key, defaultValue);
    }
    std::string readText(std::string_view section, std::string_view key, std::string_view defaultValue) const override {
        return values_.readText(section, key, defaultValue);
    }
    void writeInteger(std::string_view section, std::string_view key, int value) override {
        writes.push_back(std::string(key) + "=" + std::to_string(value));
        values_.writeInteger(section, key, value);
    }
    void writeText(std::string_view section, std::string_view key, std::string_view value) override {
        writes.push_back(std::string(key) + "=" + std::string(value));
        values_.writeText(section, key, value);
    }

    std::vector<std::string> writes;

private:
    MemorySettingsStore values_;
};

// A PSID file of `songs` songs with the given texts; the code is the
// bundled example's, so the tune also converts.
std::vector<std::uint8_t> psidTune(int songs, int startSong, const std::string& title, const std::string& author,
                                   const std::string& released);

// A Sidplayer MUS file: one quarter note on voice 1, then the text lines
// (upper-case letters read the same in PETSCII).
std::vector<std::uint8_t> musTune(const std::vector<std::string>& lines);

std::filesystem::path writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::filesystem::path writeFile(const std::filesystem::path& path, const std::string& text);

class ShellTest : public ::testing::Test {
protected:
    ShellTest() : desktop(store) {}

    // Starts the application, with `file` on the command line when given.
    void start(const std::string& file = "") {
        application = std::make_unique<app::CResonotewApp>(desktop);
        application->initInstance(file);
    }
    app::ScriptedWindow& form() { return desktop.form(); }
    app::CResonotewView& view() { return application->view(); }
    void open(const std::string& path) { application->openDocumentFile(path); }
    std::string tuneFile(const std::string& name, int songs = 1, int startSong = 1, const std::string& title = "Title",
                         const std::string& author = "Author", const std::string& released = "Released") {
        return writeFile(folder.path() / name, psidTune(songs, startSong, title, author, released)).string();
    }

    fixtures::ScratchFolder folder;
    RecordingSettingsStore store;
    app::ScriptedDesktop desktop;
    std::unique_ptr<app::CResonotewApp> application;
};

}  // namespace app_test
