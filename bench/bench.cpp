// Throughput of the conversion modules through their entry points (loaded with dlopen, as a
// framework does) beside glibc's iconv(3) and ICU's ucnv_convertEx, on the same corpora, for
// the rows of rows.cpp: plain text both ways (ISO-2022-KR, EUC-KR and CP949 with UTF-8, and
// ISO-2022-KR with EUC-KR), text with characters ISO-2022-KR cannot represent and with
// invalid UTF-8 under each group of behaviour flags (each peer with its equivalent handling,
// where it has one), the restore flags, the engine without the fast paths, glibc's iconv(3)
// through our gconv modules, and runs of broken UTF-8 through a 64-byte output area. A text
// is converted in one call, streamed through 4 KiB input and output buffers, or (broken
// input) given whole with a 64-byte output area emptied whenever it fills.
//
// Reports MB/s of input, the output length, heap calls and the peak of heap in use per
// conversion and the heap that an open conversion keeps (its state), then tables of our
// speed against the fastest peer with an equivalent and against our own speed on a
// baseline row (best of the repetitions).
//
// Usage: icv_bench [--corpora DIR] [--cpython FILE] [--list-rows] [benchmark flags]
//   --list-rows  prints the rows and modes that CPython has an equivalent for, one
//                "id mode source-codec target-codec corpus errors" line each (CPython's
//                codecs), and exits
//   --cpython    CPython's MB/s for those, one "id mode str bytes" line each ("-" where a
//                form does not apply), shown in the tables (cpython_bench.py writes it)
#include "bench/converters.h"
#include "bench/rows.h"

#include <benchmark/benchmark.h>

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

using namespace bench;

namespace {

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

// ---- Benchmarks ------------------------------------------------------------------------

struct options {
    std::string corpora = ICV_BENCH_CORPORA;
    std::string cpython;
    bool list_rows = false;
};

// Our module of the row's pair in the build the row names.
std::string module_path(const row &r) {
    const char *dir = r.ours == build::engine_alone  ? ICV_BENCH_ENGINE_DIR
                      : r.ours == build::with_plugin ? ICV_BENCH_PLUGIN_DIR
                                                     : ICV_BENCH_MODULE_DIR;
    return std::string(dir) + "/" + r.pair->module + ".so";
}

bool is_utf8(const char *name) {
    return std::strcmp(name, "UTF-8") == 0;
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

// Ours and each peer with an equivalent, opened for the row.
std::vector<std::pair<const char *, opened>> converters_of(const row &r) {
    const bench::conversion &p = *r.pair;
    std::vector<std::pair<const char *, opened>> who;
    if (r.ours == build::gconv)
        who.emplace_back("ours", open_converter([&] {
                             return std::make_unique<glibc_converter>(
                                 is_utf8(p.to) ? p.to : p.gconv,
                                 is_utf8(p.from) ? p.from : p.gconv);
                         }));
    else
        who.emplace_back("ours", open_converter([&] {
                             return std::make_unique<module_converter>(module_path(r), r.flags);
                         }));
    if (r.glibc && !r.peers_from)
        who.emplace_back("glibc", open_converter([&] {
                             return std::make_unique<glibc_converter>(p.to + *r.glibc, p.from);
                         }));
    if (r.icu && !r.peers_from)
        who.emplace_back("icu", open_converter([&] {
                             return std::make_unique<icu_converter>(
                                 p.icu_from ? p.icu_from : p.from, p.icu_to ? p.icu_to : p.to,
                                 *r.icu);
                         }));
    return who;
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
                    std::printf("%s %s %s %s %s %s\n", r.id.c_str(), m.name, r.pair->py_from,
                                r.pair->py_to, (opt.corpora + "/" + r.corpus).c_str(),
                                r.cpython->c_str());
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
        std::vector<std::pair<const char *, opened>> who = converters_of(r);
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
