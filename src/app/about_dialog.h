// CAboutDlg: the About box (dialog 100): icon, name and version, "OK".
#pragma once

#include "app/controls.h"

namespace resonote::app {

class CAboutDlg : public DialogLogic {};

}  // namespace resonote::app
