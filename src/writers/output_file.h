// OutputFile: an output file that appears under its name only when complete.
//
// A conversion runs for a while between creating its file and writing the
// last byte (the MIDI writer writes its track only at the end). Writing
// under the final name would leave a cut-off file there when the run fails,
// is interrupted or the disk fills up, and the next run would refuse that
// file as already existing. So the bytes go to a temporary file in the same
// folder, ".NAME.part-XXXXXX", which commit() moves under the final name in
// one rename; every failure, and the destructor without commit, removes it.
// Only a killed process (SIGKILL) can leave such a temporary file behind.
//
// The overwrite decision is made by the rename itself: without `replace`
// the file is linked in only if the name is still free, so two runs racing
// for one name cannot both win.
//
// Existing outputs that are not regular files: a character device
// (/dev/null, /dev/full, a terminal) is written in place, since nothing can
// be half-written there; anything else (a FIFO, a folder, a socket) is
// refused with "not a regular file" and never opened, so a FIFO cannot
// block the run.
//
// Every write is checked: error() gives the system's reason ("No space left
// on device"). Objects are used by one thread; the set of temporary files
// is shared and locked, for discardAllForExit() and, in a program of one
// thread, for discardAllInSignalHandler().
#pragma once

#include <signal.h>

#include <memory>
#include <ostream>
#include <string>

namespace resonote {

class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares `path` for writing (see above); false with error() set when it
    // cannot. An open file is discarded first.
    bool open(const std::string& path);
    // Writes to the process's standard output in place.
    bool openStandardOutput();

    bool isOpen() const;
    // The stream to write to; only valid while open.
    std::ostream& stream();

    // Writes what is buffered, closes the file and, for a temporary file,
    // moves it under its name: replacing an existing file when `replace`,
    // else only if the name is free (alreadyExists() tells). False with
    // error() set on any failure; the temporary file is then gone.
    bool commit(bool replace);
    // Closes and removes the temporary file, if any.
    void discard();

    // The reason of the last failure, as the system gives it, or a text of
    // ours ("not a regular file").
    const std::string& error() const { return error_; }
    // The last commit failed because the final name was taken.
    bool alreadyExists() const { return alreadyExists_; }

    // Removes the temporary file of every OutputFile of the process that is
    // still open, and refuses every later open. For a program about to end
    // on SIGINT or SIGTERM: call it from an ordinary thread (one waiting for
    // the signal with sigwait), not from a signal handler.
    static void discardAllForExit();

    // For a program of one thread that removes the temporary files from a
    // handler of `signals` (SIGINT, SIGTERM): from now on the set of
    // temporary files changes only while those signals are blocked, a
    // temporary file is created and entered, or renamed or removed and
    // left, in one such step, so that the handler always finds the set whole
    // and complete. A thread of its own waiting for the signals costs a
    // light tune's conversion about a fiftieth of its time.
    static void blockWhileChanging(const sigset_t& signals);
    // Removes the temporary file of every OutputFile of the process that is
    // open, from that handler: it takes no lock and calls only unlink(). Only
    // for a program of one thread, which the handler interrupts between two
    // changes of the set (never a second thread that changes it meanwhile).
    static void discardAllInSignalHandler();

    // The temporary name that open() would use for `path`, without its
    // random suffix: ".NAME.part-".
    static std::string temporaryPrefix(const std::string& path);

private:
    class Buffer;
    void fail(const std::string& reason);
    bool closeDescriptor();

    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
    int fd_ = -1;
    bool ownsDescriptor_ = false;
    std::string finalPath_;
    std::string temporaryPath_;  // empty when written in place
    std::string error_;
    bool alreadyExists_ = false;
};

}  // namespace resonote
