// resonotew --screenshots DIR [TUNE]: photographs the main window and every
// dialog without a display and writes them as PNG files into DIR.
#pragma once

#include <string>

namespace resonote::app {

// Needs a QApplication. Returns the process exit status.
int takeScreenshots(const std::string& directory, const std::string& tunePath);

}  // namespace resonote::app
