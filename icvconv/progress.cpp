/*
 * Turns byte counts into lines on standard error, limited by a steady clock. Whether that is a
 * terminal is settled once, at construction, and decides both the interval and whether a line is
 * overwritten. update() drops calls that come too soon, while finish() prints regardless of the
 * clock.
 */
#include "icvconv/progress.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace icvconv {
namespace {

std::string human_size(uint64_t bytes) {
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // Stops at the last unit, so larger counts stay in TiB; 1536 bytes give 1.5 KiB without a
    // pass.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::chrono::milliseconds interval(bool terminal) {
    return std::chrono::milliseconds(terminal ? 200 : 1000);
}

} // namespace

Progress::Progress(bool enabled, std::optional<uint64_t> total_bytes)
    : enabled_(enabled), terminal_(enabled && isatty(STDERR_FILENO) == 1), total_(total_bytes),
      last_shown_(std::chrono::steady_clock::now()) {}

void Progress::update(uint64_t bytes_read) {
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_shown_ < interval(terminal_))
        return;
    last_shown_ = now;
    show(bytes_read, false);
}

void Progress::finish(uint64_t bytes_read) {
    if (!enabled_)
        return;
    show(bytes_read, true);
    enabled_ = false;
}

void Progress::show(uint64_t bytes_read, bool last) {
    std::string line = "icvconv: " + human_size(bytes_read);
    // A zero total is treated like an unknown one, since the percentage divides by it; 512 of 2048
    // gives 25%.
    if (total_ && *total_ > 0) {
        line += " of " + human_size(*total_);
        line += " (" + std::to_string(bytes_read * 100 / *total_) + "%)";
    } else {
        line += " read";
    }
    if (terminal_) {
        // Blanks over the rest of a longer previous line.
        const size_t length = line.size();
        if (length < shown_length_)
            line.append(shown_length_ - length, ' ');
        // The length before padding: after 30 characters, a line of 25 gets 5 blanks and 25 is
        // kept.
        shown_length_ = length;
        std::fprintf(stderr, "\r%s%s", line.c_str(), last ? "\n" : "");
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
}

} // namespace icvconv
