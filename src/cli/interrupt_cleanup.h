// Removing the temporary output files when the program is interrupted.
//
// Conversions write into temporary files that are renamed when complete
// (OutputFile). On SIGINT or SIGTERM the program must not leave them behind.
// It then removes every temporary file and ends by the same signal, so the
// caller sees how it ended. Two ways, one for each phase of the program:
//
// - installInterruptCleanup(), at the start, while the program has one
//   thread: a handler of both signals removes the files. OutputFile changes
//   its set of temporary files with the signals blocked, so the handler
//   always finds it whole; it takes no lock and only unlinks.
// - handInterruptCleanupToThread(), before the first other thread starts
//   (threads started later inherit its mask): both signals are blocked and
//   one thread waits for them with sigwait(), where removing files is
//   ordinary work under OutputFile's lock. A handler could not serve
//   threads that change the set while it runs.
//
// A thread of its own from the start would cost a light tune's conversion
// about a fiftieth of its time. If that thread cannot be started, both
// signals get their default action back: an interrupt then ends the program
// as usual and may leave a temporary file (never a partial file under a
// final name).
#pragma once

namespace resonote {

void installInterruptCleanup();
void handInterruptCleanupToThread();

}  // namespace resonote
