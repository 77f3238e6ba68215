#include "app/main_frame.h"

#include "app/resonotew_app.h"
#include "app/resonotew_view.h"
#include "app/resources.h"

namespace resonote::app {

CMainFrame::CMainFrame(CResonotewApp& app) : app_(app) {}

void CMainFrame::onCommand(int commandId) {
    if (app_.view().onMenuCommand(commandId)) return;
    Desktop& desktop = app_.desktop();
    switch (commandId) {
    case kIdViewStatusBar: desktop.setStatusBarVisible(!desktop.isStatusBarVisible()); break;
    case kIdFileOpen: app_.onFileOpen(); break;
    case kIdAppAbout: app_.onAppAbout(); break;
    case kIdAppExit: desktop.quit(); break;
    default:
        if (commandId >= kIdFileMru1 && commandId < kIdFileMru1 + kRecentFileCount)
            app_.onOpenRecentFile(commandId - kIdFileMru1);
        break;
    }
}

void CMainFrame::onDropFiles(const std::vector<std::string>& paths) { app_.view().onDropFiles(paths); }

}  // namespace resonote::app
