// Removing the temporary output files when the program is interrupted.
//
// Conversions write into temporary files that are renamed when complete
// (OutputFile). On SIGINT or SIGTERM the program must not leave them behind,
// and removing files is no work for a signal handler. So, before any other
// thread starts, installInterruptCleanup() blocks both signals (threads
// started later inherit the mask) and starts one thread that waits for them
// with sigwait(); when one comes it removes every temporary file, then ends
// the program by the same signal, so the caller sees how it ended.
//
// If that thread cannot be started the signals are unblocked again: an
// interrupt then ends the program as usual and may leave a temporary file
// (never a partial file under a final name).
#pragma once

namespace resonote {

void installInterruptCleanup();

}  // namespace resonote
