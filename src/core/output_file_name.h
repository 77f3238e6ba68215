// The name the program gives a conversion's output file, the same from the
// command line and the desktop program.
#pragma once

#include <string>
#include <string_view>

namespace resonote {

// The data file's name cut at its last '.' (a name without one stays whole,
// a name whose only dot is its first character is lost), "_subtune", the song
// number and the extension of the output kind (ConversionSettings::
// kTextOutput: ".txt", any other kind: ".mid").
std::string outputFileName(std::string_view dataFileName, int song, int outputKind);

}  // namespace resonote
