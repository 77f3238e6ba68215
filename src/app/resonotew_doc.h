// CResonotewDoc: the document, the loaded tune.
//
// A file is loaded into a fresh Tune, which replaces the current one only
// when the load succeeded. A file that is not a tune is reported with its
// name and the reason and changes nothing: the tune shown, the window title
// and the recent-file list stay as they were.
#pragma once

#include <memory>
#include <string>

#include "tune/tune.h"

namespace resonote::app {

class Desktop;

class CResonotewDoc {
public:
    explicit CResonotewDoc(Desktop& desktop);

    // Loads the tune; on failure shows "Not a SID tune!" with the file's
    // name and the reason, keeps the current tune and returns false.
    bool onOpenDocument(const std::string& path);
    // A new document keeps the tune as it is (empty at start-up).
    bool onNewDocument() { return true; }

    Tune& tune() { return *tune_; }
    const Tune& tune() const { return *tune_; }
    bool tuneLoaded() const;

    // Counts the successful opens, so the view can tell one load from the
    // next.
    unsigned loadCount() const { return loadCount_; }

private:
    Desktop& desktop_;
    std::unique_ptr<Tune> tune_;
    unsigned loadCount_ = 0;
};

}  // namespace resonote::app
