#include "icvconv/convert.h"

#include "icvconv/failure.h"
#include "icvconv/progress.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace icvconv {
namespace {

// A buffer grows past the requested size only when one character does not fit: its input
// (an incomplete character as long as the buffer) or its output. That bounds memory even
// for a module that misbehaves.
constexpr size_t growth_limit = 1 << 20;

// How many bytes of bad input a message shows.
constexpr size_t shown_bytes = 4;

// The output buffer holds this many times the input buffer, and is written out when less
// than its share is left, so that several calls fill it between two writes.
constexpr size_t output_share = 4;

// A call that stops for lack of output room (E2BIG) or inside a character (EINVAL) may
// return no count of unrepresentable input, so calls are made to end neither way where that
// can be helped: each gets no more input than the output room holds at the conversion's
// worst expansion.

// How many bytes a UTF-8 form with this first byte has, as the byte announces it; 1 for
// a byte that starts no form.
size_t utf8_announced_length(char first) {
    const auto lead = static_cast<unsigned char>(first);
    return lead >= 0xFC   ? 6
           : lead >= 0xF8 ? 5
           : lead >= 0xF0 ? 4
           : lead >= 0xE0 ? 3
           : lead >= 0xC0 ? 2
                          : 1;
}

// Where characters meet. In UTF-8, before every byte that does not continue a character,
// unless the bytes before it start a form that their lead byte says goes on; elsewhere
// after a control byte or space other than ESC, which ends a character in the ASCII-based
// encodings and the ISO-2022 ones alike. In other encodings a call may still end inside a
// character, which costs only the exactness of the count.
class Boundaries {
  public:
    explicit Boundaries(bool utf8) : utf8_(utf8) {}

    // Whether the first `end` of `size` bytes end between two characters, as far as the
    // bytes tell.
    bool between(const char *in, size_t end, size_t size) const {
        if (utf8_)
            return end < size && !continuation(in[end]) && !cut_off_before(in, end);
        const auto byte = static_cast<unsigned char>(in[end - 1]);
        return byte <= 0x20 && byte != 0x1B;
    }

    // How much of `size` bytes to hand to one call: at most `limit`, ending at the last
    // place between characters within it, or all of them when they fit and end between.
    size_t piece(const char *in, size_t size, size_t limit, bool ends_between) const {
        const size_t window = std::min(size, std::max<size_t>(limit, 1));
        if (window == size && ends_between)
            return size;
        for (size_t end = window; end > 0; --end) {
            if (between(in, end, size))
                return end;
        }
        return window;
    }

    // How much of a buffer just read to convert before the next read: up to the last place
    // between characters in its second half; all of it when there is none.
    size_t ready(const char *in, size_t size) const {
        for (size_t end = size; end > size / 2; --end) {
            if (between(in, end, size))
                return end;
        }
        return size;
    }

  private:
    static bool continuation(char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
    }

    // Whether the first `end` bytes end with the start of a form that its lead byte says
    // goes on: a call that ends there stops inside the character (and so returns no count),
    // because only the byte after it shows the form broken.
    static bool cut_off_before(const char *in, size_t end) {
        size_t lead = end;
        while (lead > 0 && end - lead < 3 && continuation(in[lead - 1]))
            --lead;
        return lead > 0 && end - (lead - 1) < utf8_announced_length(in[lead - 1]);
    }

    bool utf8_;
};

// Follows the consumed input to tell where the next byte lies: the file, its offset in that
// file, and line and column, both counted from 1, the column in characters for UTF-8 input
// and in bytes for any other.
class PositionTracker {
  public:
    PositionTracker(const std::vector<InputStream::FileStart> &starts, bool utf8)
        : starts_(starts), utf8_(utf8) {}

    void consume(const char *data, size_t size) {
        while (size > 0) {
            enter_file();
            const size_t take = std::min<uint64_t>(size, bytes_left_in_file());
            for (const char *p = data; p < data + take;) {
                const void *newline = std::memchr(p, '\n', static_cast<size_t>(data + take - p));
                if (newline == nullptr) {
                    column_ += columns(p, static_cast<size_t>(data + take - p));
                    break;
                }
                ++line_;
                column_ = 1;
                p = static_cast<const char *>(newline) + 1;
            }
            stream_offset_ += take;
            data += take;
            size -= take;
        }
    }

    struct Where {
        std::string location; // FILE:LINE:COLUMN
        uint64_t file_offset;
    };

    Where here() {
        enter_file();
        const InputStream::FileStart &start = starts_[file_];
        return {start.name + ":" + std::to_string(line_) + ":" + std::to_string(column_),
                stream_offset_ - start.offset + start.skipped};
    }

  private:
    uint64_t columns(const char *p, size_t size) const {
        if (!utf8_)
            return size;
        return static_cast<uint64_t>(std::count_if(
            p, p + size, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    }

    // Moves on to the file that holds the next byte; empty files are passed over.
    void enter_file() {
        while (file_ + 1 < starts_.size() && starts_[file_ + 1].offset <= stream_offset_) {
            ++file_;
            line_ = 1;
            column_ = 1;
        }
    }

    uint64_t bytes_left_in_file() const {
        return file_ + 1 < starts_.size() ? starts_[file_ + 1].offset - stream_offset_ : UINT64_MAX;
    }

    const std::vector<InputStream::FileStart> &starts_;
    bool utf8_;
    size_t file_ = 0;
    uint64_t stream_offset_ = 0;
    uint64_t line_ = 1;
    uint64_t column_ = 1;
};

std::string hex_bytes(const char *data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ",
                      static_cast<unsigned char>(data[i]));
        text += hex;
    }
    return text;
}

// How many of the `size` bytes at an illegal sequence belong to it: in UTF-8 its first
// byte with the continuation bytes that its first byte announces and that follow; one byte
// in any other encoding, whose sequences these bytes do not show.
size_t illegal_length(const char *data, size_t size, bool utf8) {
    if (!utf8 || size == 0)
        return std::min<size_t>(size, 1);
    const size_t announced = utf8_announced_length(data[0]);
    size_t length = 1;
    while (length < std::min(announced, size) &&
           (static_cast<unsigned char>(data[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

// "E4 B8, followed by 41 42 43 44 ...": the bytes in question, then a few after them.
std::string offending_bytes(const char *data, size_t length, size_t size) {
    std::string text = hex_bytes(data, length);
    if (size > length) {
        const size_t context = std::min(size - length, shown_bytes);
        text += ", followed by " + hex_bytes(data + length, context);
        if (size - length > context)
            text += " ...";
    }
    return text;
}

class StreamConverter {
  public:
    StreamConverter(Conversion &conversion, InputStream &input, Output &output,
                    const StreamSettings &settings, StreamReport &report)
        : conversion_(conversion), input_(input), output_(output), report_(report),
          in_(settings.buffer_size), worst_expansion_(conversion.worst_expansion()),
          out_(output_share * std::max(settings.buffer_size, 4 * worst_expansion_)),
          positions_(input.file_starts(), settings.utf8_input), boundaries_(settings.utf8_input),
          utf8_input_(settings.utf8_input),
          progress_(settings.progress, settings.progress ? input.total_size() : std::nullopt) {}

    void run() {
        try {
            convert_all();
            flush();
            finish();
        } catch (...) {
            finish();
            throw;
        }
    }

  private:
    void finish() {
        report_.unrepresentable_bytes = conversion_.unrepresentable_bytes();
        report_.unrepresentable_exact = conversion_.unrepresentable_exact();
        report_.counted_in_utf8 = !conversion_.counts_input_bytes();
        progress_.finish(report_.bytes_read);
    }

    void convert_all() {
        size_t held = 0;
        bool at_end = false;
        for (;;) {
            if (!at_end && held < in_.size()) {
                const size_t n = input_.read(in_.data() + held, in_.size() - held);
                at_end = n == 0;
                held += n;
                report_.bytes_read = input_.bytes_read();
                progress_.update(report_.bytes_read);
            }
            if (held == 0 && at_end)
                return;
            held = convert_buffer(held, at_end);
        }
    }

    // Converts the `held` bytes at the start of the input buffer as far as they go and
    // returns how many are left over, moved to the start: the beginning of a character
    // that the next read completes, or the few bytes after the last place known to lie
    // between characters.
    size_t convert_buffer(size_t held, bool at_end) {
        char *in = in_.data();
        char *const end = in + held;
        const size_t ready = at_end ? held : boundaries_.ready(in, held);
        char *usable_end = in + ready;
        bool ends_between = at_end || ready < held || boundaries_.between(in, held, held);
        bool whole = false;
        while (in < usable_end) {
            if (room() < out_.size() / output_share)
                write_output();
            char *const call_start = in;
            const auto available = static_cast<size_t>(usable_end - in);
            size_t piece_left =
                whole ? available
                      : boundaries_.piece(in, available, room() / worst_expansion_, ends_between);
            char *const piece_end = in + piece_left;
            char *out = out_.data() + out_used_;
            size_t out_left = out_.size() - out_used_;
            errno = 0;
            const size_t result = conversion_.convert(&in, &piece_left, &out, &out_left);
            const int error = errno;
            positions_.consume(call_start, static_cast<size_t>(in - call_start));
            const bool wrote = keep_output(out);
            if (result != ICV_FAILED) {
                whole = false;
                if (in == call_start)
                    break;
                continue;
            }
            if (error == E2BIG) {
                if (in == call_start && !wrote)
                    make_room();
                continue;
            }
            // A character that goes on past the piece: the next call gets all there is.
            if (error == EINVAL && piece_end < end) {
                usable_end = end;
                ends_between = at_end;
                whole = true;
                continue;
            }
            if (error == EINVAL && !at_end)
                break;
            fail_at(in, static_cast<size_t>(end - in), error);
        }
        const auto left = static_cast<size_t>(end - in);
        std::memmove(in_.data(), in, left);
        if (left == in_.size())
            grow(in_, "input");
        return left;
    }

    // The call without input that returns the output to its initial state.
    void flush() {
        for (;;) {
            char *out = out_.data() + out_used_;
            size_t out_left = out_.size() - out_used_;
            errno = 0;
            const size_t result = conversion_.flush(&out, &out_left);
            const int error = errno;
            const bool wrote = keep_output(out);
            if (result != ICV_FAILED) {
                write_output();
                return;
            }
            if (error != E2BIG) {
                write_output();
                throw Failure(exit_conversion_error,
                              "cannot finish the conversion: " + std::string(std::strerror(error)));
            }
            if (!wrote)
                make_room();
        }
    }

    [[noreturn]] void fail_at(const char *in, size_t in_left, int error) {
        const PositionTracker::Where where = positions_.here();
        const std::string at = " at byte offset " + std::to_string(where.file_offset);
        std::string message = where.location + ": ";
        if (error == EILSEQ)
            message += "illegal input sequence" + at + ": " +
                       offending_bytes(in, illegal_length(in, in_left, utf8_input_), in_left);
        else if (error == EINVAL)
            message += "input ends inside a character" + at + ": " + hex_bytes(in, in_left);
        else
            message += "cannot convert the input" + at + ": " + std::strerror(error);
        // Standard output keeps what was converted before the error; end it in the initial
        // shift state so that it reads correctly. A failure here changes nothing that
        // matters more than the error being reported.
        try {
            flush();
        } catch (const Failure &) {
        }
        throw Failure(exit_conversion_error, message);
    }

    size_t room() const { return out_.size() - out_used_; }

    // Keeps what a call wrote up to `end` for the next write; whether it wrote anything.
    bool keep_output(const char *end) {
        const auto used = static_cast<size_t>(end - out_.data());
        const bool wrote = used != out_used_;
        out_used_ = used;
        return wrote;
    }

    void write_output() {
        output_.write(out_.data(), out_used_);
        report_.bytes_written += out_used_;
        out_used_ = 0;
    }

    // A call found no room for one character: write what waits, or else grow the buffer.
    void make_room() {
        if (out_used_ > 0)
            write_output();
        else
            grow(out_, "output");
    }

    void grow(std::vector<char> &buffer, const char *which) {
        if (buffer.size() >= growth_limit) {
            write_output();
            throw Failure(exit_conversion_error,
                          positions_.here().location + ": one character needs more than " +
                              std::to_string(buffer.size()) + " bytes of " + which);
        }
        buffer.resize(std::min(buffer.size() * 2, std::max(growth_limit, buffer.size())));
    }

    Conversion &conversion_;
    InputStream &input_;
    Output &output_;
    StreamReport &report_;
    std::vector<char> in_;
    size_t worst_expansion_;
    std::vector<char> out_;
    // The bytes at the start of out_ that wait to be written.
    size_t out_used_ = 0;
    PositionTracker positions_;
    Boundaries boundaries_;
    bool utf8_input_;
    Progress progress_;
};

} // namespace

void convert_stream(Conversion &conversion, InputStream &input, Output &output,
                    const StreamSettings &settings, StreamReport &report) {
    StreamConverter(conversion, input, output, settings, report).run();
}

} // namespace icvconv
