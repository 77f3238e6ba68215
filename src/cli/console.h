// What the command line prints while it converts, from several threads.
//
// Messages go to stderr, each as "resonote: TEXT" (GNU style; TEXT is
// usually "FILE: message"). The list of written files goes to stdout. On a
// terminal, and only there, stderr also shows a progress bar that is
// cleared for every line printed and redrawn after it:
//   [##########....................]  35%  465/1330 files  ETA 0:02
// finish() draws it at 100 % and leaves it on its line.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

namespace resonote {

class Console {
public:
    explicit Console(bool progressBar);

    // "resonote: " + text on stderr.
    void message(const std::string& text);
    // A line on stdout.
    void output(const std::string& text);
    // fraction of the whole work done (0..1), files done and the total.
    void progress(double fraction, std::size_t done, std::size_t total);
    void finish();
    // Whether a progress bar is drawn (on a terminal, until finish()).
    bool showsProgress() const { return progressBar_; }

    // The time since the console was made, in seconds.
    double elapsedSeconds() const;

private:
    void line(std::ostream& stream, const std::string& text);
    void drawBar();
    void clearBar();

    std::mutex mutex_;
    bool progressBar_;
    bool shown_ = false;
    double fraction_ = 0;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace resonote
