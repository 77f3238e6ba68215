// CResonotewApp: the application object.
//
// Owns the song-length database and the document, view and frame; starts the
// program (database, recent files, main window, the command line's file) and
// opens documents the way the framework does: the document loads the file,
// and when it is a tune the window title and the recent-file list take its
// path and the view updates. A file that does not load changes none of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "songlength/songlength_database.h"

namespace resonote::app {

class Desktop;
class CResonotewDoc;
class CResonotewView;
class CMainFrame;

class CResonotewApp {
public:
    explicit CResonotewApp(Desktop& desktop);
    ~CResonotewApp();
    CResonotewApp(const CResonotewApp&) = delete;
    CResonotewApp& operator=(const CResonotewApp&) = delete;

    // Start-up. `fileToOpen` is the command line's file, empty for none.
    void initInstance(const std::string& fileToOpen);

    // Loads the database named in "Songlength_Database"; a failure is shown
    // once and the setting goes back to "None".
    bool loadSonglengthDatabase();
    bool songlengthDatabaseReady() const { return songlengthDatabaseReady_; }
    SonglengthDatabase& songlengthDatabase() { return database_; }
    // Counts the loads, so the view can tell one database from the next.
    unsigned databaseLoadCount() const { return databaseLoadCount_; }

    // File > Open, the recent-file list and the command line. A recent
    // entry whose file is gone is offered for removal instead.
    void onFileOpen();
    void onOpenRecentFile(int index);
    // True when the file loaded.
    bool openDocumentFile(const std::string& path);
    // The window title names the file ("Untitled" for none) and the product.
    void showTitleOf(const std::string& path);
    const std::vector<std::string>& recentFiles() const { return recentFiles_; }

    void onAppAbout();

    Desktop& desktop() { return desktop_; }
    CResonotewDoc& document() { return *document_; }
    CResonotewView& view() { return *view_; }
    CMainFrame& frame() { return *frame_; }

private:
    void loadRecentFiles();
    void addToRecentFiles(const std::string& path);
    void storeRecentFiles();

    Desktop& desktop_;
    SonglengthDatabase database_;
    bool songlengthDatabaseReady_ = false;
    unsigned databaseLoadCount_ = 0;
    std::vector<std::string> recentFiles_;
    std::unique_ptr<CResonotewDoc> document_;
    std::unique_ptr<CResonotewView> view_;
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace resonote::app
