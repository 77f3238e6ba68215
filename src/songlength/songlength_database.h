// The song-length database: how long each song of a tune plays.
//
// The database is a text file (commonly "Songlengths.txt") of lines
//     <32 hex digits>=<time> <time> ...
// one time per song, "m:ss" or plain seconds, optionally followed by a
// fraction or an attribute such as "(G)"; lines beginning with '[' or ';' are
// section and comment lines. The key is the MD5 fingerprint of a tune (see
// Tune::computeFingerprint) or, in newer databases, the MD5 of the whole tune
// file; both are looked up the same way.
//
// The file is read into one buffer and indexed in place: line ends become NUL
// bytes and the index holds a pointer to each entry line, sorted, so that a
// lookup is a binary search. Nothing throws; every operation leaves its
// result text for errorText().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace resonote {

// What the program asks of a song-length source.
class SonglengthSource {
public:
    virtual ~SonglengthSource() = default;
    virtual bool load(const std::string& path) = 0;
    // seconds is 0 unless the result is true.
    virtual bool lookup(std::string_view fingerprint, int song, int& seconds) = 0;
    virtual std::size_t entryCount() const = 0;
    virtual const char* errorText() const = 0;
};

class SonglengthDatabase : public SonglengthSource {
public:
    // Files beyond this size are refused unread: the HVSC database is about
    // 3 MB, so a file of this size is not a database.
    static constexpr std::size_t maxFileSize = 512u << 20;

    SonglengthDatabase() = default;
    SonglengthDatabase(const SonglengthDatabase&) = delete;  // the index points into the text
    SonglengthDatabase& operator=(const SonglengthDatabase&) = delete;

    // Replaces the contents with the named file; true when it was read.
    bool load(const std::string& path) override;

    // The length in seconds of `song` (1-based) of the tune whose key is
    // `fingerprint` (32 lowercase hexadecimal digits).
    bool lookup(std::string_view fingerprint, int song, int& seconds) override;

    std::size_t entryCount() const override { return index_.size(); }
    const char* errorText() const override { return message_; }

    bool ready() const { return ready_; }
    const std::string& path() const { return path_; }

private:
    void forget();
    void buildIndex();

    bool ready_ = false;
    // A constant text, or loadMessage_ (which changes only on load, so a
    // lookup's text stays valid across later lookups).
    const char* message_ = "Failed to open Songlengths.txt!";
    std::string loadMessage_;
    std::string path_;
    std::vector<char> text_;          // the whole file plus a NUL
    std::vector<const char*> index_;  // entry lines in text_, sorted
};

// Parses one time value ("m:ss", "ss", "m:ss.f", "m:ss(G)"): seconds, with
// 0:00 counted as 1; 0 when the value holds no digit.
int parseSongTime(std::string_view value);

}  // namespace resonote
