// What the robustness tests share: memory areas that end right before an
// inaccessible page, and whole conversions with exactly sized buffers.
#pragma once

#include "support/module_under_test.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

// size bytes that end exactly where an inaccessible page begins, so that any access past
// the end faults at once, in any build. An area of 0 bytes starts at that page.
class guarded_area {
  public:
    explicit guarded_area(size_t size) : size_(size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t pages = (size + page - 1) / page;
        mapped_ = (pages + 1) * page;
        void *p =
            mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        base_ = static_cast<char *>(p);
        char *guard = base_ + pages * page;
        if (mprotect(guard, page, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");
        data_ = guard - size;
    }
    explicit guarded_area(const std::string &bytes) : guarded_area(bytes.size()) {
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~guarded_area() { munmap(base_, mapped_); }
    guarded_area(const guarded_area &) = delete;
    guarded_area &operator=(const guarded_area &) = delete;

    char *data() const { return data_; }
    size_t size() const { return size_; }

  private:
    size_t size_;
    size_t mapped_;
    char *base_;
    char *data_;
};

// Which of the two areas of a call ends at the guard page; the other is an exactly sized
// heap block, where AddressSanitizer sees an access past it.
enum class guarded { input, output };

// One conversion call; both areas exactly as large as given.
inline call_outcome call_with(const module_under_test &m, void *cd, const std::string &input,
                              size_t room, guarded where) {
    std::unique_ptr<char[]> heap_in, heap_out;
    std::unique_ptr<guarded_area> guard_in, guard_out;
    char *in;
    char *out;
    if (where == guarded::input) {
        guard_in = std::make_unique<guarded_area>(input);
        in = guard_in->data();
        heap_out.reset(new char[room]);
        out = heap_out.get();
    } else {
        heap_in.reset(new char[input.size()]);
        std::memcpy(heap_in.get(), input.data(), input.size());
        in = heap_in.get();
        guard_out = std::make_unique<guarded_area>(room);
        out = guard_out->data();
    }
    char *ip = in;
    size_t il = input.size();
    char *op = out;
    size_t ol = room;
    errno = 0;
    const size_t r = m.iconv(cd, &ip, &il, &op, &ol);
    return {std::string(out, op), r, r == FAILED ? errno : 0, static_cast<size_t>(ip - in)};
}

// A call without input whose output area of room bytes ends at the guard page.
inline call_outcome flush_guarded(const module_under_test &m, void *cd, size_t room) {
    guarded_area area(room);
    char *op = area.data();
    size_t ol = room;
    errno = 0;
    const size_t r = m.iconv(cd, nullptr, nullptr, &op, &ol);
    return {std::string(area.data(), op), r, r == FAILED ? errno : 0, 0};
}
