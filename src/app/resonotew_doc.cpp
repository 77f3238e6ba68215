/*
 * Holds the current tune and swaps in another only after it has opened, counting each swap.
 */
#include "app/resonotew_doc.h"

#include "app/desktop.h"
#include "app/resources.h"
#include "tune/path_text.h"

namespace resonote::app {

CResonotewDoc::CResonotewDoc(Desktop& desktop) : desktop_(desktop), tune_(std::make_unique<Tune>()) {}

bool CResonotewDoc::onOpenDocument(const std::string& path) {
    auto loaded = std::make_unique<Tune>();
    if (!loaded->open(path)) {
        desktop_.messageBox(
            std::string(text::kNotATune) + "\n" + std::string(fileNamePart(path)) + ": " + loaded->statusText(),
            MessageIcon::Error);
        return false;
    }
    tune_ = std::move(loaded);
    ++loadCount_;
    return true;
}

// The constructor makes an empty Tune and failed opens leave the pointer alone, so there is one to
// ask.
bool CResonotewDoc::tuneLoaded() const { return tune_->ok(); }

}  // namespace resonote::app
