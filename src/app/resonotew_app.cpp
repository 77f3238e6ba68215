#include "app/resonotew_app.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/about_dialog.h"
#include "app/desktop.h"
#include "app/main_frame.h"
#include "app/resonotew_doc.h"
#include "app/resonotew_view.h"
#include "app/resources.h"
#include "app/stored_option.h"
#include "core/settings_store.h"
#include "tune/path_text.h"

namespace resonote::app {
namespace {

// Where the framework keeps the recent-file list in the store.
constexpr std::string_view kRecentSection = "Recent File List";

std::string recentKey(int index) { return "File" + std::to_string(index + 1); }

}  // namespace

CResonotewApp::CResonotewApp(Desktop& desktop) : desktop_(desktop) {}

CResonotewApp::~CResonotewApp() = default;

void CResonotewApp::initInstance(const std::string& fileToOpen) {
    // The store's company key and application name are fixed by the store
    // the desktop was given ("MELODEX", "Resonotew").
    loadRecentFiles();
    loadSonglengthDatabase();

    document_ = std::make_unique<CResonotewDoc>(desktop_);
    view_ = std::make_unique<CResonotewView>(*this);
    frame_ = std::make_unique<CMainFrame>(*this);
    view_->onCreate(desktop_.createMainWindow(mainForm(), *view_, *frame_));
    desktop_.setRecentFiles(recentFiles_);

    // A command-line file that is not a tune is reported and leaves the new,
    // empty document.
    if (fileToOpen.empty() || !openDocumentFile(fileToOpen)) {
        document_->onNewDocument();
        showTitleOf("");
        view_->onInitialUpdate();
    }
    desktop_.setStatusText(text::kReady);
    desktop_.showMainWindow();
}

bool CResonotewApp::loadSonglengthDatabase() {
    WaitCursor wait(desktop_);
    SettingsStore& store = desktop_.settings();
    const std::string path = readText(store, settings_keys::kSonglengthDatabase);
    songlengthDatabaseReady_ = false;
    if (path != text::kNone) {
        ++databaseLoadCount_;
        if (database_.load(path)) {
            if (database_.entryCount() == 0) {
                desktop_.messageBox(text::kNotADatabase, MessageIcon::Error);
                writeText(store, settings_keys::kSonglengthDatabase, text::kNone);
            } else {
                songlengthDatabaseReady_ = true;
            }
        } else {
            desktop_.messageBox(database_.errorText(), MessageIcon::Error);
            writeText(store, settings_keys::kSonglengthDatabase, text::kNone);
        }
    }
    return songlengthDatabaseReady_;
}

void CResonotewApp::onFileOpen() {
    SettingsStore& store = desktop_.settings();
    OpenFileRequest request;
    request.title = "Open";
    request.filter = text::kTuneFilter;
    // The dialog opens where the user opened a tune last; before the first
    // open of this profile, where the newest recent file is.
    request.initialDirectory = readText(store, settings_keys::kLastOpenDir);
    if (request.initialDirectory.empty() && !recentFiles_.empty())
        request.initialDirectory = directoryPart(recentFiles_.front());
    const std::optional<std::string> path = desktop_.openFileDialog(request);
    if (!path) return;
    writeText(store, settings_keys::kLastOpenDir, directoryPart(*path));
    openDocumentFile(*path);
}

void CResonotewApp::onOpenRecentFile(int index) {
    if (index < 0 || index >= static_cast<int>(recentFiles_.size())) return;
    const std::string path = recentFiles_[static_cast<std::size_t>(index)];
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        // A file moved or deleted since: the entry is offered for removal
        // and otherwise stays where it is.
        const MessageResult answer =
            desktop_.messageBox(std::string(text::kMissingFile) + "\n" + path + "\n\n" + text::kRemoveFromRecent,
                                MessageIcon::Warning, MessageButtons::YesNo);
        if (answer == MessageResult::Yes) {
            std::erase(recentFiles_, path);
            storeRecentFiles();
        }
        return;
    }
    openDocumentFile(path);
}

bool CResonotewApp::openDocumentFile(const std::string& path) {
    if (!document_->onOpenDocument(path)) return false;
    showTitleOf(path);
    addToRecentFiles(path);
    view_->onInitialUpdate();
    return true;
}

void CResonotewApp::onAppAbout() {
    CAboutDlg about;
    desktop_.runModal(aboutDialog(), about);
}

void CResonotewApp::loadRecentFiles() {
    recentFiles_.clear();
    const SettingsStore& store = desktop_.settings();
    for (int i = 0; i < kRecentFileCount; ++i) {
        std::string path = store.readText(kRecentSection, recentKey(i), "");
        if (!path.empty()) recentFiles_.push_back(std::move(path));
    }
}

void CResonotewApp::addToRecentFiles(const std::string& path) {
    std::erase(recentFiles_, path);
    recentFiles_.insert(recentFiles_.begin(), path);
    if (recentFiles_.size() > static_cast<std::size_t>(kRecentFileCount)) recentFiles_.resize(kRecentFileCount);
    storeRecentFiles();
}

void CResonotewApp::storeRecentFiles() {
    // Written at once, so the list survives a program that does not end
    // normally.
    SettingsStore& store = desktop_.settings();
    for (int i = 0; i < kRecentFileCount; ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        store.writeText(kRecentSection, recentKey(i),
                        index < recentFiles_.size() ? recentFiles_[index] : std::string());
    }
    desktop_.setRecentFiles(recentFiles_);
}

void CResonotewApp::showTitleOf(const std::string& path) {
    const std::string document(path.empty() ? std::string_view(text::kUntitled) : fileNamePart(path));
    desktop_.setWindowTitle(document + " - " + text::kApplicationTitle);
}

}  // namespace resonote::app
