// BackEnd::Error: the conversion core's one exception type.
//
// Thrown by value, caught by reference. The code tells the caller what
// happened; only code 2 (the output file exists) is treated differently, by
// asking whether to overwrite and running again.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace resonote {

namespace BackEnd {

class Error : public std::exception {
public:
    enum Code : int {
        kNoMemory = 0,          // "EmuEngine: Not enough memory!"
        kEngine = 1,            // configuration refused, or the song could not be started
        kFileExists = 2,        // "File already exists: " + path
        kCannotCreateFile = 3,  // "Could not create file: " + path
        // Ours beside the four above: the running time needs more frames
        // than the first pass may keep ("Running time too long: ...").
        kRunningTimeTooLong = 4,
        // A write, the close or the final rename failed ("Could not write
        // file: " + path + ": " + the system's reason); nothing is left.
        kCannotWriteFile = 5,
        // The output would replace the tune's own data or companion file.
        kOutputIsInput = 6,
        // The progress sink asked to stop ("Conversion cancelled"); nothing
        // is left.
        kCancelled = 7,
    };

    Error(int code, std::string message) : code_(code), message_(std::move(message)) {}

    int code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    int code_;
    std::string message_;
};

}  // namespace BackEnd

}  // namespace resonote
