// CResonotewDoc: the document, one loaded tune for the life of the program.
//
// Opening a file always succeeds as far as the framework is concerned: a file
// that is not a tune is reported and leaves an empty tune, so the window
// title and the recent-file list still take its path and the view shows its
// empty state.
#pragma once

#include <string>

#include "tune/tune.h"

namespace resonote::app {

class Desktop;

class CResonotewDoc {
public:
    explicit CResonotewDoc(Desktop& desktop);

    // Loads the tune; shows "Not a SID tune!" when it fails. Always true.
    bool onOpenDocument(const std::string& path);
    // A new document keeps the tune as it is (empty at start-up).
    bool onNewDocument() { return true; }

    Tune& tune() { return tune_; }
    const Tune& tune() const { return tune_; }
    bool tuneLoaded() const;

    // Counts the opens, so the view can tell one load from the next.
    unsigned loadCount() const { return loadCount_; }

private:
    Desktop& desktop_;
    Tune tune_;
    unsigned loadCount_ = 0;
};

}  // namespace resonote::app
