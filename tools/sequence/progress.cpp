/*
 * Draws a one-line bar on standard error only when the caller wants one, there is at least one
 * frame to count, and standard error is a terminal. Otherwise every call does nothing. update()
 * waits 0.3 s before the first draw, then redraws at most every 0.1 s, except that the final count
 * is always drawn. clear() blanks the line and returns the cursor to its start. The destructor
 * calls clear() so the bar never stays behind other output.
 */
#include "progress.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#define fraskel_isatty _isatty
#define fraskel_fileno _fileno
#else
#include <unistd.h>
#define fraskel_isatty isatty
#define fraskel_fileno fileno
#endif

namespace {

// Wide enough for the bar and its figures, narrow enough for an 80-column terminal.
constexpr int kLineWidth = 78;
constexpr int kBarWidth = 30;
// A bar for a run shorter than this would only flicker.
constexpr double kFirstDrawSeconds = 0.3;
// The pause between redraws; a call with done equal to the total skips it.
constexpr double kRedrawSeconds = 0.1;

} // namespace

bool stderrIsTerminal() {
    return fraskel_isatty(fraskel_fileno(stderr)) != 0;
}

ProgressBar::ProgressBar(size_t total, bool wanted)
    : total_(total), shown_(wanted && total > 0 && stderrIsTerminal()), start_(Clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%*s\r", kLineWidth, "");
    std::fflush(stderr);
    drawn_ = false;
}

void ProgressBar::update(size_t done) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < kFirstDrawSeconds) return;
    if (drawn_ && std::chrono::duration<double>(now - lastDraw_).count() < kRedrawSeconds &&
        done < total_)
        return;
    lastDraw_ = now;
    const double rate = elapsed > 0 ? double(done) / elapsed : 0.0;
    // total_ is above zero whenever the bar is shown. For example, 12 of 24 frames fill 30 * 12 /
    // 24 = 15 cells with '#' and 15 with '.'.
    const int filled = int(double(kBarWidth) * double(done) / double(total_));
    char bar[kBarWidth + 1];
    std::memset(bar, '#', size_t(filled));
    std::memset(bar + filled, '.', size_t(kBarWidth - filled));
    bar[kBarWidth] = '\0';
    char eta[32] = "";
    if (rate > 0 && done < total_) {
        // Rounds to the nearest second: 120 frames left at 40 frames/s gives 3 s, shown as "ETA
        // 0:03".
        const long seconds = long(double(total_ - done) / rate + 0.5);
        std::snprintf(eta, sizeof eta, "  ETA %ld:%02ld", seconds / 60, seconds % 60);
    }
    std::fprintf(stderr, "\r[%s] %zu/%zu frames  %.1f frames/s%s", bar, done, total_, rate, eta);
    std::fflush(stderr);
    drawn_ = true;
}
