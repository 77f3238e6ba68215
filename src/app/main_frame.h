// CMainFrame: the main window's own commands and the routing of the rest.
//
// Menu commands go, as in the framework, first to the view (the option
// dialogs), then to the frame (status bar), then to the application (open,
// recent files, about, exit). Files dropped on the window go to the view.
#pragma once

#include "app/desktop.h"

namespace resonote::app {

class CResonotewApp;

class CMainFrame : public CommandTarget {
public:
    explicit CMainFrame(CResonotewApp& app);

    void onCommand(int commandId) override;
    void onDropFiles(const std::vector<std::string>& paths) override;

private:
    CResonotewApp& app_;
};

}  // namespace resonote::app
