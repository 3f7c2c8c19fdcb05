// The --progress line on standard error.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace icvconv {

class Progress {
  public:
    Progress(bool enabled, std::optional<uint64_t> total_bytes);

    // Shows the bytes read so far, at most a few times a second on a terminal (rewriting
    // the line in place) and once a second elsewhere (a line each time).
    void update(uint64_t bytes_read);

    // Shows the final count and ends the line; later calls do nothing.
    void finish(uint64_t bytes_read);

  private:
    void show(uint64_t bytes_read, bool last);

    bool enabled_;
    bool terminal_;
    std::optional<uint64_t> total_;
    std::chrono::steady_clock::time_point last_shown_;
    size_t shown_length_ = 0;
};

} // namespace icvconv
