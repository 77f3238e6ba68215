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

void setAction(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = interruptSignals();  // the other one waits while one is handled
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

extern "C" void removeAndEnd(int signal) {
    OutputFile::discardAllInSignalHandler();
    // End by the signal itself: with the default action back, the signal
    // raised here is blocked until the handler returns, then delivered.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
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
    OutputFile::blockWhileChanging(interruptSignals());
    setAction(removeAndEnd);
}

void handInterruptCleanupToThread() {
    const sigset_t signals = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread(waitAndClean, signals).detach();
    } catch (const std::system_error&) {
        setAction(SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

}  // namespace resonote
