// Throughput of UTF-8 to ISO-2022-KR: the module through its entry points (loaded with
// dlopen, as a framework does), glibc's iconv(3) and ICU's ucnv_convertEx, on the same
// corpora, each converted in one call and streamed through 4 KiB input and output buffers.
// Reports MB/s of input, heap calls and the peak of heap in use per conversion, the heap
// that an open conversion keeps (its state), and a table of the module's speed against the
// fastest peer (best of the repetitions).
//
// Usage: icv_bench [--corpora DIR] [--module PATH] [benchmark flags]
#include "generic_iconv/icv_interface.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iconv.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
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

// One open conversion of UTF-8 to ISO-2022-KR.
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

// The module, through the entry points a framework uses.
class module_converter : public converter {
  public:
    explicit module_converter(const std::string &path) {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            std::fprintf(stderr, "icv_bench: %s\n", dlerror());
            std::exit(2);
        }
        auto open = reinterpret_cast<icv_open_fn>(dlsym(handle_, "_icv_open"));
        iconv_ = reinterpret_cast<icv_iconv_fn>(dlsym(handle_, "_icv_iconv"));
        close_ = reinterpret_cast<icv_close_fn>(dlsym(handle_, "_icv_close"));
        cd_ = open(nullptr);
    }
    ~module_converter() override { close_(cd_); }

    step convert(const char *&in, size_t &in_left, char *&out, size_t &out_left) override {
        char *p = const_cast<char *>(in);
        const size_t r = iconv_(cd_, &p, &in_left, &out, &out_left);
        in = p;
        return r == static_cast<size_t>(-1) ? step_of_errno() : step::done;
    }
    step finish(char *&out, size_t &out_left) override {
        return iconv_(cd_, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)
                   ? step_of_errno()
                   : step::done;
    }
    void reset() override { iconv_(cd_, nullptr, nullptr, nullptr, nullptr); }

  private:
    void *handle_;
    icv_iconv_fn iconv_;
    icv_close_fn close_;
    void *cd_;
};

class glibc_converter : public converter {
  public:
    glibc_converter() : cd_(iconv_open("ISO-2022-KR", "UTF-8")) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            std::perror("icv_bench: iconv_open(ISO-2022-KR, UTF-8)");
            std::exit(2);
        }
    }
    ~glibc_converter() override { iconv_close(cd_); }

    step convert(const char *&in, size_t &in_left, char *&out, size_t &out_left) override {
        char *p = const_cast<char *>(in);
        const size_t r = iconv(cd_, &p, &in_left, &out, &out_left);
        in = p;
        return r == static_cast<size_t>(-1) ? step_of_errno() : step::done;
    }
    step finish(char *&out, size_t &out_left) override {
        return iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)
                   ? step_of_errno()
                   : step::done;
    }
    void reset() override { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  private:
    iconv_t cd_;
};

// ICU: UTF-8 to UTF-16 to ISO-2022-KR through a pivot buffer kept across calls.
class icu_converter : public converter {
  public:
    icu_converter() {
        UErrorCode err = U_ZERO_ERROR;
        from_ = ucnv_open("UTF-8", &err);
        to_ = ucnv_open("ISO-2022-KR", &err);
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

// ---- Conversions -----------------------------------------------------------------------

constexpr size_t STREAM_BUFFER = 4096;

// The whole text in one call into an area that holds all of it, then the flush.
// Returns the output length, or 0 when the converter stopped short.
size_t convert_in_one_call(converter &c, const std::string &text, std::vector<char> &out) {
    c.reset();
    const char *in = text.data();
    size_t in_left = text.size();
    char *o = out.data();
    size_t out_left = out.size();
    if (c.convert(in, in_left, o, out_left) != step::done || in_left != 0 ||
        c.finish(o, out_left) != step::done)
        return 0;
    return out.size() - out_left;
}

// The text through 4 KiB of input at a time (the next window starts at the first byte not
// consumed) into a 4 KiB output buffer that is emptied whenever it fills. Returns the total
// output length, or 0 when the converter failed.
size_t convert_streamed(converter &c, const std::string &text, char *buffer) {
    c.reset();
    size_t pos = 0;
    size_t produced = 0;
    char *o = buffer;
    size_t out_left = STREAM_BUFFER;
    auto drain = [&] {
        produced += STREAM_BUFFER - out_left;
        o = buffer;
        out_left = STREAM_BUFFER;
    };
    while (pos < text.size()) {
        const char *in = text.data() + pos;
        size_t in_left = std::min(STREAM_BUFFER, text.size() - pos);
        const size_t offered = in_left;
        step s = c.convert(in, in_left, o, out_left);
        pos += offered - in_left;
        if (s == step::output_full)
            drain();
        else if (s == step::failed || (s == step::input_incomplete && pos + in_left == text.size()))
            return 0;
    }
    while (c.finish(o, out_left) == step::output_full)
        drain();
    drain();
    return produced;
}

// ---- Benchmarks ------------------------------------------------------------------------

struct options {
    std::string corpora = ICV_BENCH_CORPORA;
    std::string module = ICV_BENCH_MODULE;
};

const char *const CORPORA[] = {"mixed", "hangul", "ascii", "alternating"};
const char *const CONVERTERS[] = {"module", "glibc", "icu"};
const char *const MODES[] = {"one_call", "streamed"};

std::unique_ptr<converter> make_converter(const std::string &name, const options &opt) {
    if (name == "module")
        return std::make_unique<module_converter>(opt.module);
    if (name == "glibc")
        return std::make_unique<glibc_converter>();
    return std::make_unique<icu_converter>();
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

// The heap that opening a converter took and keeps: its conversion state (for the module
// also the loader's record of the shared object, for glibc its converter modules).
struct opened {
    std::unique_ptr<converter> c;
    size_t state_bytes;
};

opened open_converter(const std::string &name, const options &opt) {
    heap::live = 0;
    heap::counting = true;
    std::unique_ptr<converter> c = make_converter(name, opt);
    heap::counting = false;
    return {std::move(c), heap::live};
}

void run_benchmark(benchmark::State &state, converter *c, size_t state_bytes,
                   const std::string *text, bool streamed) {
    std::vector<char> out(text->size() * 2 + 64);
    std::unique_ptr<char[]> buffer(new char[STREAM_BUFFER]);
    auto once = [&] {
        heap::counting = true;
        const size_t n = streamed ? convert_streamed(*c, *text, buffer.get())
                                  : convert_in_one_call(*c, *text, out);
        heap::counting = false;
        return n;
    };
    if (once() == 0) {
        state.SkipWithError("the converter did not convert the whole text");
        return;
    }
    heap::calls = 0;
    heap::live = 0;
    heap::peak = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
    // Heap calls per conversion, and the most that a conversion had allocated at once.
    state.counters["heap_calls"] = benchmark::Counter(static_cast<double>(heap::calls) /
                                                      static_cast<double>(state.iterations()));
    state.counters["heap_peak_B"] = static_cast<double>(heap::peak);
    state.counters["state_B"] = static_cast<double>(state_bytes);
}

// Keeps every run for the summary, and shows them as the console reporter does.
class summary_reporter : public benchmark::ConsoleReporter {
  public:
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

    // name = converter/corpus/mode
    void print_table() const {
        std::printf("\nBest MB/s of input (ratio: module / fastest of glibc and ICU)\n");
        std::printf("%-12s %-9s %9s %9s %9s %7s\n", "corpus", "mode", "module", "glibc", "icu",
                    "ratio");
        for (const char *corpus : CORPORA)
            for (const char *mode : MODES) {
                double v[3] = {};
                for (int i = 0; i < 3; ++i) {
                    const auto it =
                        best_.find(std::string(CONVERTERS[i]) + "/" + corpus + "/" + mode);
                    v[i] = it != best_.end() ? it->second : 0;
                }
                const double peer = std::max(v[1], v[2]);
                std::printf("%-12s %-9s %9.0f %9.0f %9.0f %7.2f\n", corpus, mode, v[0], v[1], v[2],
                            peer > 0 ? v[0] / peer : 0);
            }
    }

  private:
    std::map<std::string, double> best_;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--corpora" && i + 1 < argc) {
            opt.corpora = argv[++i];
        } else if (arg == "--module" && i + 1 < argc) {
            opt.module = argv[++i];
        } else {
            std::fprintf(stderr, "usage: icv_bench [--corpora DIR] [--module PATH] "
                                 "[benchmark flags]\n");
            return 2;
        }
    }

    // Converters and texts live until the benchmarks have run.
    std::vector<opened> converters;
    std::vector<std::unique_ptr<std::string>> texts;
    for (const char *corpus : CORPORA)
        texts.push_back(
            std::make_unique<std::string>(read_file(opt.corpora + "/" + corpus + ".txt")));
    for (const char *name : CONVERTERS) {
        converters.push_back(open_converter(name, opt));
        for (size_t t = 0; t < std::size(CORPORA); ++t)
            for (const char *mode : MODES) {
                const bool streamed = std::strcmp(mode, "streamed") == 0;
                benchmark::RegisterBenchmark(
                    (std::string(name) + "/" + CORPORA[t] + "/" + mode).c_str(), run_benchmark,
                    converters.back().c.get(), converters.back().state_bytes, texts[t].get(),
                    streamed)
                    ->Repetitions(10)
                    ->MinTime(0.05)
                    ->Unit(benchmark::kMicrosecond);
            }
    }

    summary_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_table();
    benchmark::Shutdown();
    return 0;
}
