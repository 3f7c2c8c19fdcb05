#!/usr/bin/env python3
"""Time CPython's codecs on the benchmark's rows, then run icv_bench beside them.

icv_bench --list-rows names the rows that CPython has an equivalent for: the source and
target codecs, a corpus (made by make_corpora.py), the errors= handler that matches the
row's behaviour flags, and a mode. For each, best of several runs in this one process:

  str    where one side is UTF-8, that side is a str already: text.encode(target) from
         UTF-8, data.decode(source) to it (no str form between two other encodings)
  bytes  bytes on both sides: data.decode(source).encode(target); streamed, the same
         through incremental codecs 4 KiB of input at a time

(str has no streamed form of its own: its one-call figure stands for both modes; where the
input is not valid text, as for invalid UTF-8, there is no str form.) It prints MB/s of
input and the peak of memory traced during one conversion in the bytes form, then runs icv_bench with these
figures, which prints the tables of ours against glibc, ICU and CPython. Both go into the
report (bench/RESULTS.md unless --results says otherwise) with the machine, date, commit
and command, and a few rows of them into the summary in README.md (--readme; "" for none).
Arguments after "--" go to icv_bench (Google Benchmark's flags, such as
--benchmark_filter=REGEX for some rows alone).

Usage: bench/cpython_bench.py --corpora DIR --bench PATH/icv_bench [--runs N]
           [--results FILE] [--readme FILE] [-- BENCHMARK_FLAGS...]
"""

import argparse
import codecs
import os
import subprocess
import sys
import tempfile
import time
import tracemalloc

import report

CHUNK = 4096


def forms(source, target, mode, data, errors):
    """The str and bytes forms of one conversion as functions of no argument (None: none):
    source and target are CPython's codecs, and the str form applies where one is UTF-8."""

    def one_call_bytes():
        return data.decode(source, errors).encode(target, errors)

    def streamed_bytes():
        decoder = codecs.getincrementaldecoder(source)(errors)
        encoder = codecs.getincrementalencoder(target)(errors)
        produced = 0
        for start in range(0, len(data), CHUNK):
            produced += len(encoder.encode(decoder.decode(data[start:start + CHUNK])))
        produced += len(encoder.encode(decoder.decode(b"", True), True))
        return produced

    str_form = None
    if target == "utf-8":
        def str_form():
            return data.decode(source, errors)
    elif source == "utf-8" and mode != "out64":
        try:
            text = data.decode(source)

            def str_form():
                return text.encode(target, errors)
        except UnicodeDecodeError:
            pass
    return str_form, streamed_bytes if mode == "streamed" else one_call_bytes


def best_mb_per_s(fn, size, runs):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return size / best / 1e6


def peak_bytes(fn):
    tracemalloc.start()
    fn()
    _, peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    return peak


def rows(bench, corpora_dir):
    listing = subprocess.run([bench, "--corpora", corpora_dir, "--list-rows"], check=True,
                             capture_output=True, text=True).stdout
    return [line.split() for line in listing.splitlines()]


def time_cpython(bench, corpora_dir, runs):
    """Times CPython on every row icv_bench lists, printing each as it goes. Returns the
    rows for the report and the lines of figures for icv_bench."""
    print("CPython %s: best MB/s of input over %d runs, peak traced memory"
          % (sys.version.split()[0], runs))
    print("%-18s %-9s %-16s %9s %9s %12s" % ("row", "mode", "errors", "str", "bytes",
                                            "peak bytes"))
    shown_rows, lines = [], []
    one_call_str = {}
    for row_id, mode, source, target, corpus, errors in rows(bench, corpora_dir):
        with open(corpus, "rb") as f:
            data = f.read()
        str_form, bytes_form = forms(source, target, mode, data, errors)
        # The str form is the same call in every mode: timed once.
        if str_form is not None and row_id not in one_call_str:
            one_call_str[row_id] = best_mb_per_s(str_form, len(data), runs)
        str_speed = one_call_str.get(row_id)
        bytes_speed = best_mb_per_s(bytes_form, len(data), runs)
        peak = peak_bytes(bytes_form)
        shown = "-" if str_speed is None else "%.0f" % str_speed
        print("%-18s %-9s %-16s %9s %9.0f %12d" % (row_id, mode, errors, shown, bytes_speed,
                                                  peak))
        shown_rows.append([row_id, mode, errors, "–" if str_speed is None else shown,
                           "%.0f" % bytes_speed, str(peak)])
        lines.append("%s %s %s %.3f\n" % (row_id, mode,
                                          "-" if str_speed is None else "%.3f" % str_speed,
                                          bytes_speed))
    sys.stdout.flush()
    return shown_rows, lines


def run_icv_bench(bench, corpora_dir, cpython_lines, bench_args):
    """Runs icv_bench with CPython's figures and returns the tables it prints, which it
    also shows as they come."""
    with tempfile.TemporaryDirectory() as tmp:
        figures = os.path.join(tmp, "cpython.txt")
        with open(figures, "w") as f:
            f.writelines(cpython_lines)
        tables = subprocess.run([bench, "--corpora", corpora_dir, "--cpython", figures]
                                + bench_args, check=True, stdout=subprocess.PIPE,
                                text=True).stdout
    sys.stdout.write(tables)
    sys.stdout.flush()
    return tables


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0], allow_abbrev=False)
    parser.add_argument("--corpora", required=True, help="directory of make_corpora.py")
    parser.add_argument("--bench", required=True, help="icv_bench, for the rows and tables")
    parser.add_argument("--runs", type=int, default=10, help="runs per measurement")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--results", default=os.path.join(here, "RESULTS.md"),
                        help="the report to write (default: RESULTS.md beside this script)")
    parser.add_argument("--readme", default=os.path.join(os.path.dirname(here), "README.md"),
                        help="the README whose benchmark summary to replace (\"\": none)")
    parser.add_argument("bench_args", nargs="*", help="after --: flags for icv_bench")
    args = parser.parse_args(argv)

    measured = report.setting(args.bench, args.results, args.readme)
    cpython_rows, cpython_lines = time_cpython(args.bench, args.corpora, args.runs)
    tables = run_icv_bench(args.bench, args.corpora, cpython_lines, args.bench_args)
    report.write(tables, cpython_rows, args.runs, measured, args.results, args.readme)
    print("\nwrote %s%s" % (args.results, " and the summary in " + args.readme
                            if args.readme else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
