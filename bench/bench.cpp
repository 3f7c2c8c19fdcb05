// Throughput of the conversion modules through their entry points (loaded with dlopen, as a
// framework does) beside glibc's iconv(3) and ICU's ucnv_convertEx, on the same corpora:
// plain text both ways (UTF-8 to ISO-2022-KR and back), text with characters ISO-2022-KR
// cannot represent and with invalid UTF-8 under each group of behaviour flags (each peer
// with its equivalent handling, where it has one), the restore flags, the engine without the
// fast paths, glibc's iconv(3) through our gconv modules, and runs of broken UTF-8 through a
// 64-byte output area. A text is converted
// in one call, streamed through 4 KiB input and output buffers, or (broken input) given
// whole with a 64-byte output area emptied whenever it fills.
//
// Reports MB/s of input, the output length, heap calls and the peak of heap in use per
// conversion and the heap that an open conversion keeps (its state), then tables of our
// speed against the fastest peer with an equivalent and against our own speed on a
// baseline row (best of the repetitions).
//
// Usage: icv_bench [--corpora DIR] [--cpython FILE] [--list-rows] [benchmark flags]
//   --list-rows  prints the rows and modes that CPython has an equivalent for, one
//                "id mode direction corpus errors" line each, and exits
//   --cpython    CPython's MB/s for those, one "id mode str bytes" line each ("-" where a
//                form does not apply), shown in the tables (cpython_bench.py writes it)
#include "icv/icv_interface.h"
#include "support/module_under_test.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// ---- Heap accounting -------------------------------------------------------------------
// The program exports these, so that the module, glibc's converters and ICU call them.

// Only while a conversion runs (counting), so that the benchmark library's own use of the
// heap stays out of the figures.
namespace heap {
bool counting = false;
size_t calls = 0;
size_t live = 0;
size_t peak = 0;

void grew(void *p) {
    if (p == nullptr || !counting)
        return;
    live += malloc_usable_size(p);
    peak = std::max(peak, live);
}
void shrinks(void *p) {
    if (p != nullptr && counting)
        live -= std::min(live, malloc_usable_size(p));
}
} // namespace heap

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

void *malloc(size_t n) {
    heap::calls += heap::counting;
    void *p = __libc_malloc(n);
    heap::grew(p);
    return p;
}
void *calloc(size_t n, size_t size) {
    heap::calls += heap::counting;
    void *p = __libc_calloc(n, size);
    heap::grew(p);
    return p;
}
void *realloc(void *p, size_t n) {
    heap::calls += heap::counting;
    heap::shrinks(p);
    void *q = __libc_realloc(p, n);
    heap::grew(q != nullptr ? q : p);
    return q;
}
void free(void *p) {
    heap::calls += heap::counting;
    heap::shrinks(p);
    __libc_free(p);
}
}

namespace {

// ---- Converters ------------------------------------------------------------------------

enum class step { done, output_full, input_incomplete, failed };

// One open conversion.
class converter {
  public:
    virtual ~converter() = default;
    // Converts from in to out, moving both; done when all input is consumed.
    virtual step convert(const char *&in, size_t &in_left, char *&out, size_t &out_left) = 0;
    // Returns the output to the initial shift state (the input is over).
    virtual step finish(char *&out, size_t &out_left) = 0;
    // Back to the state after open, for the next text.
    virtual void reset() = 0;
};

step step_of_errno() {
    return errno == E2BIG    ? step::output_full
           : errno == EINVAL ? step::input_incomplete
                             : step::failed;
}

// A module, through the entry points a framework uses, opened with a flag word.
class module_converter : public converter {
  public:
    module_converter(const std::string &path, int flags) : module_(load(path)) {
        cd_ = module_->open_attr(flags, nullptr);
        if (cd_ == reinterpret_cast<void *>(-1)) {
            std::perror(("icv_bench: _icv_open_attr of " + path).c_str());
            std::exit(2);
        }
    }
    ~module_converter() override { module_->close(cd_); }

    step convert(const char *&in, size_t &in_left, char *&out, size_t &out_left) override {
        char *p = const_cast<char *>(in);
        const size_t r = module_->iconv(cd_, &p, &in_left, &out, &out_left);
        in = p;
        return r == static_cast<size_t>(-1) ? step_of_errno() : step::done;
    }
    step finish(char *&out, size_t &out_left) override {
        return module_->iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)
                   ? step_of_errno()
                   : step::done;
    }
    void reset() override { module_->iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  private:
    static std::unique_ptr<module_under_test> load(const std::string &path) {
        try {
            return std::make_unique<module_under_test>(path.c_str());
        } catch (const std::runtime_error &e) {
            std::fprintf(stderr, "icv_bench: %s\n", e.what());
            std::exit(2);
        }
    }

    std::unique_ptr<module_under_test> module_;
    void *cd_;
};

// glibc's iconv; the target name may carry //IGNORE or //TRANSLIT.
class glibc_converter : public converter {
  public:
    glibc_converter(const std::string &to, const std::string &from)
        : cd_(iconv_open(to.c_str(), from.c_str())),
          skips_(to.find("//IGNORE") != std::string::npos) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            std::perror(("icv_bench: iconv_open(" + to + ", " + from + ")").c_str());
            std::exit(2);
        }
    }
    ~glibc_converter() override { iconv_close(cd_); }

    step convert(const char *&in, size_t &in_left, char *&out, size_t &out_left) override {
        for (;;) {
            char *p = const_cast<char *>(in);
            const size_t offered = in_left;
            const size_t r = iconv(cd_, &p, &in_left, &out, &out_left);
            in = p;
            if (r != static_cast<size_t>(-1))
                return step::done;
            // With //IGNORE, iconv goes on past what it skips but then reports EILSEQ, at
            // the latest where its internal buffer ends; only a call that took nothing has
            // really stopped.
            if (!(skips_ && errno == EILSEQ && in_left < offered))
                return step_of_errno();
        }
    }
    step finish(char *&out, size_t &out_left) override {
        return iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)
                   ? step_of_errno()
                   : step::done;
    }
    void reset() override { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  private:
    iconv_t cd_;
    bool skips_;
};

// What ICU's callbacks do with invalid input (converting to Unicode) and with characters the
// target cannot represent (converting from Unicode). keep is ICU's default: substitution.
enum class icu_action { keep, skip, substitute, escape };
struct icu_handling {
    icu_action illegal = icu_action::keep;
    icu_action unrepresentable = icu_action::keep;
};

// ICU: the source to UTF-16 to the target through a pivot buffer kept across calls.
class icu_converter : public converter {
  public:
    icu_converter(const char *from, const char *to, icu_handling handling) {
        UErrorCode err = U_ZERO_ERROR;
        from_ = ucnv_open(from, &err);
        to_ = ucnv_open(to, &err);
        set_to_unicode_action(handling.illegal, err);
        set_from_unicode_action(handling.unrepresentable, err);
        if (U_FAILURE(err)) {
            std::fprintf(stderr, "icv_bench: ucnv_open: %s\n", u_errorName(err));
            std::exit(2);
        }
        reset();
    }
    ~icu_converter() override {
        ucnv_close(from_);
        ucnv_close(to_);
    }

    step convert(const char *&in, size_t &in_left, char *&out, size_t &out_left) override {
        return run(in, in_left, out, out_left, false);
    }
    step finish(char *&out, size_t &out_left) override {
        // ICU takes no null source, even an empty one.
        static const char nothing = 0;
        const char *in = &nothing;
        size_t in_left = 0;
        return run(in, in_left, out, out_left, true);
    }
    void reset() override {
        ucnv_reset(from_);
        ucnv_reset(to_);
        pivot_source_ = pivot_target_ = pivot_;
        first_ = true;
    }

  private:
    // The escapes are ICU's default ones (%XFF, %U00E9): ASCII, which every target has.
    void set_to_unicode_action(icu_action a, UErrorCode &err) {
        UConverterToUCallback cb = a == icu_action::skip         ? UCNV_TO_U_CALLBACK_SKIP
                                   : a == icu_action::substitute ? UCNV_TO_U_CALLBACK_SUBSTITUTE
                                   : a == icu_action::escape     ? UCNV_TO_U_CALLBACK_ESCAPE
                                                                 : nullptr;
        if (cb != nullptr)
            ucnv_setToUCallBack(from_, cb, nullptr, nullptr, nullptr, &err);
    }
    void set_from_unicode_action(icu_action a, UErrorCode &err) {
        UConverterFromUCallback cb = a == icu_action::skip         ? UCNV_FROM_U_CALLBACK_SKIP
                                     : a == icu_action::substitute ? UCNV_FROM_U_CALLBACK_SUBSTITUTE
                                     : a == icu_action::escape     ? UCNV_FROM_U_CALLBACK_ESCAPE
                                                                   : nullptr;
        if (cb != nullptr)
            ucnv_setFromUCallBack(to_, cb, nullptr, nullptr, nullptr, &err);
        // The same replacement as ours and CPython's.
        if (a == icu_action::substitute)
            ucnv_setSubstChars(to_, "?", 1, &err);
    }

    step run(const char *&in, size_t &in_left, char *&out, size_t &out_left, bool flush) {
        UErrorCode err = U_ZERO_ERROR;
        const char *in_end = in + in_left;
        char *out_end = out + out_left;
        ucnv_convertEx(to_, from_, &out, out_end, &in, in_end, pivot_, &pivot_source_,
                       &pivot_target_, pivot_ + PIVOT_SIZE, first_, flush, &err);
        first_ = false;
        in_left = static_cast<size_t>(in_end - in);
        out_left = static_cast<size_t>(out_end - out);
        if (err == U_BUFFER_OVERFLOW_ERROR)
            return step::output_full;
        return U_FAILURE(err) ? step::failed : step::done;
    }

    static constexpr size_t PIVOT_SIZE = 2048;
    UConverter *from_;
    UConverter *to_;
    UChar pivot_[PIVOT_SIZE];
    UChar *pivot_source_;
    UChar *pivot_target_;
    bool first_;
};

// ---- Callers ---------------------------------------------------------------------------

constexpr size_t STREAM_BUFFER = 4096;
constexpr size_t SMALL_OUTPUT = 64;
constexpr size_t FAILED = static_cast<size_t>(-1);

// The whole text in one call into an area that holds all of it, then the flush.
// Returns the output length, or FAILED when the converter stopped short.
size_t convert_in_one_call(converter &c, const std::string &text, std::vector<char> &out) {
    c.reset();
    const char *in = text.data();
    size_t in_left = text.size();
    char *o = out.data();
    size_t out_left = out.size();
    if (c.convert(in, in_left, o, out_left) != step::done || in_left != 0 ||
        c.finish(o, out_left) != step::done)
        return FAILED;
    return out.size() - out_left;
}

// Writes into a buffer of `size` bytes that is emptied whenever it fills, counting what
// was emptied.
struct draining_output {
    char *buffer;
    size_t size;
    char *o = buffer;
    size_t out_left = size;
    size_t produced = 0;

    void drain() {
        produced += size - out_left;
        o = buffer;
        out_left = size;
    }
    // The flush, emptying the buffer as often as it needs; returns the total output.
    size_t finish(converter &c) {
        while (c.finish(o, out_left) == step::output_full)
            drain();
        drain();
        return produced;
    }
};

// The text through 4 KiB of input at a time (the next window starts at the first byte not
// consumed) into a 4 KiB output buffer. Returns the total output length, or FAILED when the
// converter failed.
size_t convert_streamed(converter &c, const std::string &text, char *buffer) {
    c.reset();
    draining_output out{buffer, STREAM_BUFFER};
    size_t pos = 0;
    while (pos < text.size()) {
        const char *in = text.data() + pos;
        size_t in_left = std::min(STREAM_BUFFER, text.size() - pos);
        const size_t offered = in_left;
        const step s = c.convert(in, in_left, out.o, out.out_left);
        pos += offered - in_left;
        if (s == step::output_full)
            out.drain();
        else if (s == step::failed || (s == step::input_incomplete && pos + in_left == text.size()))
            return FAILED;
    }
    return out.finish(c);
}

// The whole text at once into a 64-byte output buffer; after an error the caller skips one
// byte and goes on, as a caller that drops what it cannot read. Returns the total output.
size_t convert_small_output(converter &c, const std::string &text, char *buffer) {
    c.reset();
    draining_output out{buffer, SMALL_OUTPUT};
    const char *in = text.data();
    size_t in_left = text.size();
    while (in_left > 0) {
        const step s = c.convert(in, in_left, out.o, out.out_left);
        if (s == step::output_full) {
            out.drain();
        } else if (s != step::done) {
            ++in;
            --in_left;
        }
    }
    return out.finish(c);
}

// ---- Rows ------------------------------------------------------------------------------

enum class direction { forward, reverse };
// Which build of ours converts: the module, the engine alone (no fast path), the module
// with an engine that loads the plug-in built in this tree, or glibc's iconv(3) through our
// gconv modules.
enum class build { module, engine_alone, with_plugin, gconv };

enum mode_bit : unsigned { ONE_CALL = 1, STREAMED = 2, SMALL = 4 };
struct mode_info {
    mode_bit bit;
    const char *name;  // in the benchmark's names
    const char *shown; // in the tables
};
const mode_info MODES[] = {{ONE_CALL, "one_call", "one call"},
                           {STREAMED, "streamed", "4 KiB"},
                           {SMALL, "out64", "64 B out"}};

// One line of the tables per mode: ours and each peer that has an equivalent, on one text.
// A peer without an equivalent is nullopt; a row of our engine alone takes the peers of its
// plain row (peers_from), and a row may also be compared with our speed on another (base).
struct section {
    const char *title;
    const char *own; // what the own column compares with
};

struct row {
    const section *in;
    std::string id;
    std::string text;   // as the tables show it
    std::string corpus; // file in the corpora directory
    direction dir = direction::forward;
    build ours = build::module;
    int flags = 0;
    std::string flag_names = "–";
    std::optional<std::string> glibc = std::nullopt; // suffix of glibc's target name
    std::optional<icu_handling> icu = std::nullopt;
    std::optional<std::string> cpython = std::nullopt; // errors= of CPython's codecs
    std::optional<std::string> base = std::nullopt;
    std::optional<std::string> peers_from = std::nullopt;
    unsigned modes = ONE_CALL | STREAMED;
    int repetitions = 10;
};

const section FORWARD{"UTF-8 → ISO-2022-KR", nullptr};
const section REVERSE{"ISO-2022-KR → UTF-8", nullptr};
const section FLAGS{"UTF-8 → ISO-2022-KR under the behaviour flags",
                    "ours with no flag set on the same text without those characters (mixed "
                    "Korean); for the restore flags, on the same text"};
const section ENGINE{"The engine alone (no fast path)", "the module with its fast path"};
const section GCONV{"glibc's iconv(3) through our gconv modules (ISO-2022-KR-ICV)",
                    "the module through its own entry points"};
const section BROKEN{"Broken UTF-8, 64 KiB, whole input into a 64-byte output area",
                     "ours on the run of 80 with the same flags"};

std::string plain_id(direction dir, const std::string &text) {
    return (dir == direction::forward ? "fwd." : "rev.") + text;
}

std::vector<row> make_rows() {
    struct text_info {
        const char *name;
        const char *shown;
        bool engine;  // also through the engine alone
        bool restore; // also with the restore flags
    };
    const text_info texts[] = {{"mixed", "mixed Korean", true, true},
                               {"hangul", "Hangul", true, false},
                               {"ascii", "ASCII", true, true},
                               {"alternating", "alternating", false, false},
                               {"hanja_symbols", "Hanja and symbols", true, false},
                               {"glossary", "glossary", true, false}};
    std::vector<row> rows;
    for (direction dir : {direction::forward, direction::reverse})
        for (const text_info &t : texts)
            rows.push_back({.in = dir == direction::forward ? &FORWARD : &REVERSE,
                            .id = plain_id(dir, t.name),
                            .text = t.shown,
                            .corpus = std::string(t.name) +
                                      (dir == direction::forward ? ".txt" : ".iso2022kr"),
                            .dir = dir,
                            .glibc = "",
                            .icu = icu_handling{},
                            .cpython = "strict"});

    // Each flag group on its text, beside our speed on the text without those characters.
    const std::string mixed = plain_id(direction::forward, "mixed");
    struct flag_case {
        const char *id;
        const char *text;
        const char *corpus;
        int flags;
        const char *names;
        std::optional<std::string> glibc;
        std::optional<icu_handling> icu;
        std::optional<std::string> cpython;
    };
    const char *const unrep = "2% unrepresentable";
    const char *const illegal = "2% invalid bytes";
    const flag_case flag_cases[] = {
        {"unrep.discard", unrep, "unrepresentable.txt", NON_ID_DISCARD, "NON_ID_DISCARD",
         "//IGNORE", icu_handling{.unrepresentable = icu_action::skip}, "ignore"},
        {"unrep.replace", unrep, "unrepresentable.txt", 0, "– (?)", std::nullopt,
         icu_handling{.unrepresentable = icu_action::substitute}, "replace"},
        {"unrep.hex", unrep, "unrepresentable.txt", NON_ID_REPLACE_HEX, "NON_ID_REPLACE_HEX",
         std::nullopt, icu_handling{.unrepresentable = icu_action::escape}, "backslashreplace"},
        {"unrep.translit", unrep, "unrepresentable.txt", NON_ID_TRANSLITERATE,
         "NON_ID_TRANSLITERATE", "//TRANSLIT", std::nullopt, std::nullopt},
        {"illegal.discard", illegal, "illegal.txt", ILLEGAL_DISCARD, "ILLEGAL_DISCARD", "//IGNORE",
         icu_handling{.illegal = icu_action::skip}, "ignore"},
        {"illegal.replace", illegal, "illegal.txt", ILLEGAL_REPLACE_CHAR, "ILLEGAL_REPLACE_CHAR",
         std::nullopt,
         icu_handling{.illegal = icu_action::substitute, .unrepresentable = icu_action::substitute},
         "replace"},
        {"illegal.hex", illegal, "illegal.txt", ILLEGAL_REPLACE_HEX, "ILLEGAL_REPLACE_HEX",
         std::nullopt, icu_handling{.illegal = icu_action::escape}, "backslashreplace"},
    };
    for (const flag_case &f : flag_cases)
        rows.push_back(
            {.in = &FLAGS,
             .id = f.id,
             .text = f.text,
             .corpus = f.corpus,
             .ours = f.flags == NON_ID_TRANSLITERATE ? build::with_plugin : build::module,
             .flags = f.flags,
             .flag_names = f.names,
             .glibc = f.glibc,
             .icu = f.icu,
             .cpython = f.cpython,
             .base = mixed});
    // No peer restores escapes; the text holds none, so only our own speed is the measure.
    for (const text_info &t : texts)
        if (t.restore)
            rows.push_back({.in = &FLAGS,
                            .id = std::string("restore.") + t.name,
                            .text = t.shown,
                            .corpus = std::string(t.name) + ".txt",
                            .flags = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX,
                            .flag_names = "ILLEGAL_RESTORE_HEX \\| NON_ID_RESTORE_HEX",
                            .base = plain_id(direction::forward, t.name)});

    for (direction dir : {direction::forward, direction::reverse})
        for (const text_info &t : texts)
            if (t.engine)
                rows.push_back(
                    {.in = &ENGINE,
                     .id = "engine." + plain_id(dir, t.name),
                     .text = std::string(dir == direction::forward ? "→ " : "← ") + t.shown,
                     .corpus =
                         std::string(t.name) + (dir == direction::forward ? ".txt" : ".iso2022kr"),
                     .dir = dir,
                     .ours = build::engine_alone,
                     .base = plain_id(dir, t.name),
                     .peers_from = plain_id(dir, t.name)});

    for (direction dir : {direction::forward, direction::reverse})
        for (const char *name : {"mixed", "hangul"}) {
            const auto t = std::find_if(std::begin(texts), std::end(texts),
                                        [&](const text_info &i) { return i.name == name; });
            rows.push_back(
                {.in = &GCONV,
                 .id = "gconv." + plain_id(dir, name),
                 .text = std::string(dir == direction::forward ? "→ " : "← ") + t->shown,
                 .corpus = std::string(name) + (dir == direction::forward ? ".txt" : ".iso2022kr"),
                 .dir = dir,
                 .ours = build::gconv,
                 .base = plain_id(dir, name),
                 .peers_from = plain_id(dir, name)});
        }

    // Each run of lead bytes beside the same length of stray continuation bytes, which
    // costs one step per byte. One repetition: a quadratic fast path takes seconds here.
    struct broken_case {
        const char *suffix;
        int flags;
        const char *names;
        std::optional<std::string> glibc;
        icu_action icu;
        const char *cpython;
    };
    const broken_case broken[] = {
        {"", 0, "– (a byte skipped per EILSEQ)", "", icu_action::skip, "ignore"},
        {".hex", ILLEGAL_REPLACE_HEX, "ILLEGAL_REPLACE_HEX", std::nullopt, icu_action::escape,
         "backslashreplace"},
    };
    for (const broken_case &b : broken) {
        const std::string trail = std::string("broken.trail") + b.suffix;
        for (bool lead : {true, false})
            rows.push_back({.in = &BROKEN,
                            .id = lead ? std::string("broken.lead") + b.suffix : trail,
                            .text = lead ? "C2 C2 …" : "80 80 …",
                            .corpus = lead ? "lead_bytes.bin" : "trail_bytes.bin",
                            .flags = b.flags,
                            .flag_names = b.names,
                            .glibc = b.glibc,
                            .icu = icu_handling{.illegal = b.icu},
                            .cpython = b.cpython,
                            .base = lead ? std::optional(trail) : std::nullopt,
                            .modes = SMALL,
                            .repetitions = 1});
    }
    return rows;
}

// ---- Benchmarks ------------------------------------------------------------------------

struct options {
    std::string corpora = ICV_BENCH_CORPORA;
    std::string cpython;
    bool list_rows = false;
};

std::string module_path(const row &r) {
    const bool forward = r.dir == direction::forward;
    switch (r.ours) {
    case build::engine_alone:
        return forward ? ICV_BENCH_ENGINE_FORWARD : ICV_BENCH_ENGINE_REVERSE;
    case build::with_plugin:
        return ICV_BENCH_FORWARD_WITH_PLUGIN;
    case build::module:
    case build::gconv:
        break;
    }
    return forward ? ICV_BENCH_FORWARD : ICV_BENCH_REVERSE;
}

const char *source_name(direction dir) {
    return dir == direction::forward ? "UTF-8" : "ISO-2022-KR";
}
const char *target_name(direction dir) {
    return dir == direction::forward ? "ISO-2022-KR" : "UTF-8";
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "icv_bench: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The heap that opening a converter took and keeps: its conversion state (for a module
// also the loader's record of the shared object, for glibc its converter modules).
struct opened {
    std::unique_ptr<converter> c;
    size_t state_bytes;
};

template <typename Make> opened open_converter(Make make) {
    heap::live = 0;
    heap::counting = true;
    std::unique_ptr<converter> c = make();
    heap::counting = false;
    return {std::move(c), heap::live};
}

void run_benchmark(benchmark::State &state, converter *c, size_t state_bytes,
                   const std::string *text, mode_bit mode) {
    // Room for every row's output in one call: a hex escape takes six bytes per byte.
    std::vector<char> out(text->size() * 4 + 64);
    std::unique_ptr<char[]> buffer(new char[STREAM_BUFFER]);
    auto once = [&] {
        heap::counting = true;
        const size_t n = mode == STREAMED ? convert_streamed(*c, *text, buffer.get())
                         : mode == SMALL  ? convert_small_output(*c, *text, buffer.get())
                                          : convert_in_one_call(*c, *text, out);
        heap::counting = false;
        return n;
    };
    const size_t produced = once();
    if (produced == FAILED) {
        state.SkipWithError("the converter did not convert the whole text");
        return;
    }
    heap::calls = 0;
    heap::live = 0;
    heap::peak = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
    state.counters["out_B"] = static_cast<double>(produced);
    // Heap calls per conversion, and the most that a conversion had allocated at once.
    state.counters["heap_calls"] = benchmark::Counter(static_cast<double>(heap::calls) /
                                                      static_cast<double>(state.iterations()));
    state.counters["heap_peak_B"] = static_cast<double>(heap::peak);
    state.counters["state_B"] = static_cast<double>(state_bytes);
}

std::string bench_name(const char *who, const std::string &id, const mode_info &m) {
    return std::string(who) + "/" + id + "/" + m.name;
}

// CPython's MB/s of a row in a mode: its str and bytes forms (nullopt: no such form).
struct cpython_speed {
    std::optional<double> str;
    std::optional<double> bytes;
};
using cpython_results = std::map<std::string, cpython_speed>; // key: id/mode

cpython_results read_cpython(const std::string &path) {
    cpython_results results;
    if (path.empty())
        return results;
    std::istringstream lines(read_file(path));
    std::string id, mode, str, bytes;
    auto value = [](const std::string &v) {
        return v == "-" ? std::nullopt : std::optional<double>(std::stod(v));
    };
    while (lines >> id >> mode >> str >> bytes)
        results[id + "/" + mode] = {value(str), value(bytes)};
    return results;
}

// Keeps the best MB/s of every run for the tables, and shows the runs as the console
// reporter does.
class summary_reporter : public benchmark::ConsoleReporter {
  public:
    // In colour only to a terminal: the runs go to the standard error.
    summary_reporter() : ConsoleReporter(isatty(STDERR_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            const auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end())
                continue;
            double &best = best_[r.run_name.function_name];
            best = std::max(best, it->second.value / 1e6);
        }
    }

    std::optional<double> best(const std::string &name) const {
        const auto it = best_.find(name);
        return it != best_.end() ? std::optional<double>(it->second) : std::nullopt;
    }

  private:
    std::map<std::string, double> best_;
};

// `decimals` decimals, or two significant digits below `whole`.
std::string shown(std::optional<double> v, int decimals, double whole) {
    if (!v)
        return "–";
    int precision = decimals;
    if (*v > 0 && *v < whole)
        precision = std::max(decimals, 1 - static_cast<int>(std::floor(std::log10(*v))));
    char s[32];
    std::snprintf(s, sizeof s, "%.*f", precision, *v);
    return s;
}
std::string shown_speed(std::optional<double> v) {
    return shown(v, 0, 10);
}
std::string shown_ratio(std::optional<double> v) {
    return shown(v, 2, 0.1);
}

// One table per section: MB/s of input, the ratio of ours to the fastest peer with an
// equivalent, and of ours to our speed on the row's baseline.
void print_tables(const std::vector<row> &rows, const summary_reporter &results,
                  const cpython_results &cpython) {
    std::map<std::string, const row *> by_id;
    for (const row &r : rows)
        by_id[r.id] = &r;
    std::printf("Best MB/s of input. ratio: ours / the fastest peer with an equivalent (– where "
                "none has one). CPython str: the UTF-8 side is a str; bytes: UTF-8 bytes.\n");
    const section *in = nullptr;
    for (const row &r : rows) {
        if (r.in != in) {
            in = r.in;
            std::printf("\n%s\n\n", in->title);
            if (in->own != nullptr)
                std::printf("own: ours / %s.\n\n", in->own);
            std::printf("| text | flags | mode | ours | glibc | ICU | CPython str | CPython bytes "
                        "| ratio | own |\n|---|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
        }
        const row &peers = *by_id.at(r.peers_from.value_or(r.id));
        for (const mode_info &m : MODES) {
            if ((r.modes & m.bit) == 0)
                continue;
            const std::optional<double> ours = results.best(bench_name("ours", r.id, m));
            const std::optional<double> glibc =
                peers.glibc ? results.best(bench_name("glibc", peers.id, m)) : std::nullopt;
            const std::optional<double> icu =
                peers.icu ? results.best(bench_name("icu", peers.id, m)) : std::nullopt;
            cpython_speed py;
            if (const auto it = cpython.find(peers.id + "/" + m.name); it != cpython.end())
                py = it->second;
            std::optional<double> fastest;
            for (const std::optional<double> &v : {glibc, icu, py.str, py.bytes})
                if (v)
                    fastest = std::max(fastest.value_or(0), *v);
            std::optional<double> ratio, own;
            if (ours && fastest && *fastest > 0)
                ratio = *ours / *fastest;
            if (r.base)
                if (const auto b = results.best(bench_name("ours", *r.base, m)); ours && b)
                    own = *ours / *b;
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", r.text.c_str(),
                        r.flag_names.c_str(), m.shown, shown_speed(ours).c_str(),
                        shown_speed(glibc).c_str(), shown_speed(icu).c_str(),
                        shown_speed(py.str).c_str(), shown_speed(py.bytes).c_str(),
                        shown_ratio(ratio).c_str(), shown_ratio(own).c_str());
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    // The repetitions of all rows run in random order, so that a slow spell of the machine
    // falls on every row alike rather than on the few running then: the ratios compare rows
    // run at different times. A caller's own flag, later in the list, still decides.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--corpora" && i + 1 < argc) {
            opt.corpora = argv[++i];
        } else if (arg == "--cpython" && i + 1 < argc) {
            opt.cpython = argv[++i];
        } else if (arg == "--list-rows") {
            opt.list_rows = true;
        } else {
            std::fprintf(stderr, "usage: icv_bench [--corpora DIR] [--cpython FILE] "
                                 "[--list-rows] [benchmark flags]\n");
            return 2;
        }
    }

    // Before the first iconv_open: glibc reads the variable once, and finds its own
    // converters after the directories it names.
    setenv("GCONV_PATH", ICV_BENCH_GCONV_DIR, 1);
    const std::vector<row> rows = make_rows();
    if (opt.list_rows) {
        for (const row &r : rows)
            for (const mode_info &m : MODES)
                if ((r.modes & m.bit) != 0 && r.cpython && !r.peers_from)
                    std::printf("%s %s %s %s %s\n", r.id.c_str(), m.name,
                                r.dir == direction::forward ? "forward" : "reverse",
                                (opt.corpora + "/" + r.corpus).c_str(), r.cpython->c_str());
        return 0;
    }
    const cpython_results cpython = read_cpython(opt.cpython);

    // Converters and texts live until the benchmarks have run.
    std::map<std::string, std::string> texts;
    std::vector<opened> converters;
    for (const row &r : rows) {
        auto [text, fresh] = texts.try_emplace(r.corpus);
        if (fresh)
            text->second = read_file(opt.corpora + "/" + r.corpus);
        const char *from = source_name(r.dir);
        const char *to = target_name(r.dir);
        std::vector<std::pair<const char *, opened>> who;
        if (r.ours == build::gconv)
            who.emplace_back("ours", open_converter([&] {
                                 const bool forward = r.dir == direction::forward;
                                 return std::make_unique<glibc_converter>(
                                     forward ? "ISO-2022-KR-ICV" : to,
                                     forward ? from : "ISO-2022-KR-ICV");
                             }));
        else
            who.emplace_back("ours", open_converter([&] {
                                 return std::make_unique<module_converter>(module_path(r), r.flags);
                             }));
        if (r.glibc && !r.peers_from)
            who.emplace_back("glibc", open_converter([&] {
                                 return std::make_unique<glibc_converter>(to + *r.glibc, from);
                             }));
        if (r.icu && !r.peers_from)
            who.emplace_back("icu", open_converter([&] {
                                 return std::make_unique<icu_converter>(from, to, *r.icu);
                             }));
        for (auto &[name, c] : who) {
            converters.push_back(std::move(c));
            for (const mode_info &m : MODES)
                if ((r.modes & m.bit) != 0)
                    benchmark::RegisterBenchmark(
                        bench_name(name, r.id, m).c_str(), run_benchmark, converters.back().c.get(),
                        converters.back().state_bytes, &text->second, m.bit)
                        ->Repetitions(r.repetitions)
                        ->MinTime(0.05)
                        ->Unit(benchmark::kMicrosecond);
        }
    }

    // The runs go to the standard error, the tables alone to the standard output.
    summary_reporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_tables(rows, reporter, cpython);
    benchmark::Shutdown();
    return 0;
}
