#pragma once
// A one-line progress bar with frames per second and the time left, drawn on standard error when
// it is a terminal and not at all otherwise.

#include <chrono>
#include <cstddef>

class ProgressBar {
public:
    ProgressBar(size_t total, bool wanted);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Removes the bar so that other output can follow on a clean line; the next update redraws it.
    void clear();
    void update(size_t done);

private:
    using Clock = std::chrono::steady_clock;
    size_t total_;
    bool shown_;
    bool drawn_ = false;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

// Whether standard error is a terminal.
bool stderrIsTerminal();
