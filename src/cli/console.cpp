// What the command line prints while it converts: see the header.
#include "cli/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace resonote {

Console::Console(bool progressBar) : progressBar_(progressBar), start_(std::chrono::steady_clock::now()) {}

double Console::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Console::message(const std::string& text) { line(std::cerr, "resonote: " + text); }

void Console::output(const std::string& text) { line(std::cout, text); }

// Holds the lock throughout, so lines from several threads cannot mix with each other or the bar.
// The text is flushed before the bar is redrawn, because the two may go to different streams.
void Console::line(std::ostream& stream, const std::string& text) {
    std::lock_guard lock(mutex_);
    clearBar();
    stream << text << '\n';
    stream.flush();
    drawBar();
}

void Console::progress(double fraction, std::size_t done, std::size_t total) {
    std::lock_guard lock(mutex_);
    // Keeps the filled part within 0 to 30; beyond it, the count of dots would turn negative and
    // wrap to a huge size.
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    done_ = done;
    total_ = total;
    drawBar();
}

void Console::finish() {
    std::lock_guard lock(mutex_);
    if (progressBar_ && total_ > 0) {
        fraction_ = 1.0;
        done_ = total_;
        drawBar();
        std::cerr << '\n' << std::flush;
        // The newline has left the bar behind, so a later message must not erase it.
        shown_ = false;
    }
    progressBar_ = false;
}

// Callers already hold mutex_.
void Console::drawBar() {
    if (!progressBar_ || total_ == 0) return;
    constexpr int width = 30;
    const int filled = static_cast<int>(fraction_ * width);
    std::string bar = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(width - filled), '.') + "] ";
    char tail[96];
    std::snprintf(tail, sizeof tail, "%3d%%  %zu/%zu files", static_cast<int>(fraction_ * 100), done_, total_);
    bar += tail;
    // The time left at the speed so far, once there is a speed to go by.
    if (fraction_ > 0.0 && fraction_ < 1.0) {
        // 20 seconds for a fraction of 0.25 leave 20 * 0.75 / 0.25 = 60, shown as 1:00.
        const double left = elapsedSeconds() * (1.0 - fraction_) / fraction_;
        const long seconds = std::lround(left);
        std::snprintf(tail, sizeof tail, "  ETA %ld:%02ld", seconds / 60, seconds % 60);
        bar += tail;
    }
    // Erases what a longer previous bar left behind, such as its ETA.
    std::cerr << bar << "\033[K" << std::flush;
    shown_ = true;
}

void Console::clearBar() {
    if (!shown_) return;
    std::cerr << "\r\033[K" << std::flush;
    shown_ = false;
}

}  // namespace resonote
