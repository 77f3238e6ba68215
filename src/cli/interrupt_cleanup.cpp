// Removing the temporary output files when interrupted: see the header.
#include "cli/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "writers/output_file.h"

namespace resonote {

namespace {

sigset_t interruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

[[noreturn]] void waitAndClean(sigset_t signals) {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {}
    OutputFile::discardAllForExit();
    // End by the signal itself: default action, delivered to this thread.
    ::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    ::raise(signal);
    for (;;) pause();
}

}  // namespace

void installInterruptCleanup() {
    const sigset_t signals = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread(waitAndClean, signals).detach();
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

}  // namespace resonote
