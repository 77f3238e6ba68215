/*
 * Builds the name purely from strings and touches no file: "a.b.sid", song 2 and the text kind
 * give "a.b_subtune2.txt".
 */
#include "core/output_file_name.h"

#include "core/conversion_settings.h"
#include "tune/path_text.h"

namespace resonote {

std::string outputFileName(std::string_view dataFileName, int song, int outputKind) {
    return std::string(dataFileName.substr(0, extensionPosition(dataFileName))) + "_subtune" + std::to_string(song) +
           (outputKind == ConversionSettings::kTextOutput ? ".txt" : ".mid");
}

}  // namespace resonote
