#include "app/resonotew_doc.h"

#include "app/desktop.h"
#include "app/resources.h"

namespace resonote::app {

CResonotewDoc::CResonotewDoc(Desktop& desktop) : desktop_(desktop) {}

bool CResonotewDoc::onOpenDocument(const std::string& path) {
    ++loadCount_;
    if (!tune_.open(path)) desktop_.messageBox(text::kNotATune, MessageIcon::Error);
    return true;
}

bool CResonotewDoc::tuneLoaded() const { return tune_.ok(); }

}  // namespace resonote::app
