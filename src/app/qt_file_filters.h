// File-dialog filters in the shell's notation, translated for Qt.
//
// The shell writes filters as "(Text files) *.txt|*.txt|(All files) *.*|*.*||":
// pairs of a description and its patterns, separated by '|'. Qt's file
// dialog wants one "Description (patterns)" string per pair.
#pragma once

#include <string>
#include <vector>

class QFileDialog;

namespace resonote::app {

// Turns "(Text files) *.txt|*.txt|(All files) *.*|*.*||" into Qt's name
// filters, one per pair. The pattern "*.*" means every file, as it does on
// Windows; here it would only match names with a dot, so it becomes "*".
std::vector<std::string> qtNameFilters(const std::string& filter);

// Gives a file dialog the filters and the default suffix (".txt" or "txt").
void setUpFileDialog(QFileDialog& dialog, const std::string& defaultExtension, const std::string& filter);

}  // namespace resonote::app
