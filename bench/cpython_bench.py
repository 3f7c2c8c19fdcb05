#!/usr/bin/env python3
"""Time CPython's iso2022_kr codec on the benchmark corpora, beside icv_bench.

For each corpus (made by make_corpora.py) it times, best of several runs in this one
process:

  one_call  str    the text, already decoded, encoded in one call: text.encode()
  one_call  bytes  the UTF-8 bytes decoded and encoded: data.decode().encode()
  streamed  bytes  the UTF-8 bytes through incremental codecs, 4 KiB at a time

and reports MB/s of UTF-8 input and the peak of memory traced during one conversion.
With --bench it first runs icv_bench (the module, glibc and ICU) and prints one table with
the module's ratio to the fastest of glibc, ICU and CPython (whichever of its two forms
is faster on the corpus).

Usage: bench/cpython_bench.py --corpora DIR [--bench PATH/icv_bench] [--runs N]
"""

import argparse
import codecs
import json
import os
import subprocess
import sys
import tempfile
import time
import tracemalloc

CORPORA = ["mixed", "hangul", "ascii", "alternating"]
CHUNK = 4096


def one_call_str(text, data):
    return text.encode("iso2022_kr")


def one_call_bytes(text, data):
    return data.decode("utf-8").encode("iso2022_kr")


def streamed_bytes(text, data):
    decoder = codecs.getincrementaldecoder("utf-8")()
    encoder = codecs.getincrementalencoder("iso2022_kr")()
    produced = 0
    for start in range(0, len(data), CHUNK):
        produced += len(encoder.encode(decoder.decode(data[start:start + CHUNK])))
    produced += len(encoder.encode(decoder.decode(b"", True), True))
    return produced


FORMS = [("one_call", "str", one_call_str), ("one_call", "bytes", one_call_bytes),
         ("streamed", "bytes", streamed_bytes)]


def best_mb_per_s(fn, text, data, runs):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        fn(text, data)
        best = min(best, time.perf_counter() - start)
    return len(data) / best / 1e6


def peak_bytes(fn, text, data):
    tracemalloc.start()
    fn(text, data)
    _, peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    return peak


def time_cpython(corpora_dir, runs):
    results = {}
    for corpus in CORPORA:
        with open(os.path.join(corpora_dir, corpus + ".txt"), "rb") as f:
            data = f.read()
        text = data.decode("utf-8")
        for mode, source, fn in FORMS:
            results[(corpus, mode, source)] = (best_mb_per_s(fn, text, data, runs),
                                               peak_bytes(fn, text, data))
    return results


def run_icv_bench(path, corpora_dir):
    """Best MB/s of each icv_bench run name (converter/corpus/mode)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "icv_bench.json")
        subprocess.run([path, "--corpora", corpora_dir, "--benchmark_out=" + out,
                        "--benchmark_out_format=json"], check=True, stdout=sys.stderr)
        with open(out) as f:
            report = json.load(f)
    best = {}
    for b in report["benchmarks"]:
        if b.get("run_type") != "iteration" or "bytes_per_second" not in b:
            continue
        name = b["run_name"].split("/min_time")[0]
        best[name] = max(best.get(name, 0), b["bytes_per_second"] / 1e6)
    return best


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpora", required=True, help="directory of make_corpora.py")
    parser.add_argument("--bench", help="icv_bench to run first, for the combined table")
    parser.add_argument("--runs", type=int, default=10, help="runs per measurement")
    args = parser.parse_args(argv)

    icv = run_icv_bench(args.bench, args.corpora) if args.bench else None
    cpython = time_cpython(args.corpora, args.runs)

    print("CPython %s, iso2022_kr: best MB/s of UTF-8 input over %d runs, peak traced memory"
          % (sys.version.split()[0], args.runs))
    print("%-12s %-9s %-6s %9s %12s" % ("corpus", "mode", "input", "MB/s", "peak bytes"))
    for (corpus, mode, source), (mbps, peak) in cpython.items():
        print("%-12s %-9s %-6s %9.0f %12d" % (corpus, mode, source, mbps, peak))

    if icv is None:
        return 0
    print()
    print("Best MB/s of UTF-8 input; ratio = module / fastest of glibc, ICU and both CPython forms")
    print("| corpus | mode | module | glibc | ICU | CPython str | CPython bytes | ratio |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for corpus in CORPORA:
        for mode in ("one_call", "streamed"):
            module = icv.get("module/%s/%s" % (corpus, mode), 0)
            glibc = icv.get("glibc/%s/%s" % (corpus, mode), 0)
            icu = icv.get("icu/%s/%s" % (corpus, mode), 0)
            # CPython's str form has no streamed variant of its own: the text is decoded
            # already, so the one-call figure stands for both.
            py_str = cpython[(corpus, "one_call", "str")][0]
            py_bytes = cpython[(corpus, mode, "bytes")][0]
            fastest = max(glibc, icu, py_str, py_bytes)
            print("| %s | %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.2f |" %
                  (corpus, mode, module, glibc, icu, py_str, py_bytes, module / fastest))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
