"""The benchmark's report: bench/RESULTS.md, and the summary of it that README.md shows.

icv_bench prints its tables as Markdown: a line that explains the columns, then for each
section its title, an optional "own: ..." line and a table. This module reads them back,
and writes them together with what was measured where (machine, date, commit, command) and
CPython's own figures. The README's summary is the part between SUMMARY_BEGIN and
SUMMARY_END, replaced on each run, so that no figure is ever copied by hand.
"""

import datetime
import os
import platform
import re
import shlex
import subprocess
import sys
import textwrap

SUMMARY_BEGIN = "<!-- benchmark summary: written by bench/cpython_bench.py -->"
SUMMARY_END = "<!-- end of benchmark summary -->"
# The rows of the README's summary: (section title, text), in both modes each.
SUMMARY_ROWS = [("UTF-8 → ISO-2022-KR", "mixed Korean"), ("UTF-8 → ISO-2022-KR", "Hangul"),
                ("ISO-2022-KR → UTF-8", "mixed Korean"), ("ISO-2022-KR → UTF-8", "Hangul"),
                ("UTF-8 → EUC-KR", "mixed Korean"), ("EUC-KR → UTF-8", "mixed Korean")]
SUMMARY_COLUMNS = ["mode", "ours", "glibc", "ICU", "CPython str", "CPython bytes", "ratio"]


def parse_tables(text):
    """The tables icv_bench printed: (the line explaining them, [section]), where a
    section is a dict of title, own (or None), header (column names) and rows (lists of
    cells)."""
    lines = [line for line in text.splitlines() if line.strip()]
    if not lines:
        raise ValueError("icv_bench printed no tables")
    explanation, sections = lines[0], []
    for line in lines[1:]:
        if line.startswith("|"):
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            section = sections[-1]
            if section["header"] is None:
                section["header"] = cells
            elif not all(re.fullmatch(r"-+:?", cell) for cell in cells):
                section["rows"].append(cells)
        elif line.startswith("own: "):
            sections[-1]["own"] = line
        else:
            sections.append({"title": line, "own": None, "header": None, "rows": []})
    return explanation, sections


def markdown_table(header, rows):
    """A Markdown table; columns after the first three (text, flags, mode) are figures,
    aligned right."""
    align = ["---" if i < 3 else "---:" for i in range(len(header))]
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join(align) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def summary_table(sections):
    """The README's rows out of the full tables: direction, text and the figures."""
    by_title = {s["title"]: s for s in sections}
    rows = []
    for title, text in SUMMARY_ROWS:
        section = by_title.get(title)
        if section is None:
            raise ValueError("icv_bench printed no section %r" % title)
        index = {name: i for i, name in enumerate(section["header"])}
        for row in section["rows"]:
            if row[index["text"]] == text and row[index["flags"]] == "–":
                rows.append([title, text] + [row[index[c]] for c in SUMMARY_COLUMNS])
    return markdown_table(["direction", "text"] + SUMMARY_COLUMNS, rows)


def run_text(command):
    """What a command prints, or None when it cannot run."""
    try:
        return subprocess.run(command, check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def os_name():
    try:
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("PRETTY_NAME="):
                    return line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return platform.system()


def build_settings(bench):
    """The compiler and build type from the CMake cache of the build that made `bench`."""
    directory = os.path.dirname(os.path.abspath(bench))
    while directory != os.path.dirname(directory):
        cache = os.path.join(directory, "CMakeCache.txt")
        if os.path.exists(cache):
            with open(cache) as f:
                entries = dict(re.findall(r"^(\w+):\w+=(.*)$", f.read(), re.M))
            version = run_text([entries.get("CMAKE_CXX_COMPILER", "c++"), "--version"])
            compiler = version.splitlines()[0] if version else "unknown compiler"
            return "%s, build type %s" % (compiler, entries.get("CMAKE_BUILD_TYPE") or "none")
        directory = os.path.dirname(directory)
    return "unknown (no CMakeCache.txt above %s)" % bench


def icu_version(bench):
    """ICU's major version, from the library icv_bench is linked with."""
    found = re.search(r"libicuuc\.so\.(\d+)", run_text(["ldd", bench]) or "")
    return "ICU %s" % found.group(1) if found else "ICU (version unknown)"


def commit(root, written):
    """The source tree's commit, short and described, marked when files other than the ones
    this run writes differ from it."""
    head = run_text(["git", "-C", root, "rev-parse", "--short=12", "HEAD"])
    if head is None:
        return "unknown", "unknown (not a git checkout)"
    status = run_text(["git", "-C", root, "status", "--porcelain", "--untracked-files=no"])
    ours = {os.path.relpath(os.path.abspath(p), root) for p in written}
    changed = [line[3:] for line in (status or "").splitlines() if line[3:] not in ours]
    subject = run_text(["git", "-C", root, "log", "-1", "--format=%s"]) or ""
    short = "`%s`" % head.strip() + (" with uncommitted changes" if changed else "")
    described = "`%s` (%s)" % (head.strip(), subject.strip())
    return short, described + (", with uncommitted changes to %s" % ", ".join(changed)
                               if changed else "")


def setting_lines(bench, root, written):
    """What was measured where, as (name, value) lines, and the commit in short."""
    libc = os.confstr("CS_GNU_LIBC_VERSION") if "CS_GNU_LIBC_VERSION" in os.confstr_names \
        else "libc (version unknown)"
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    machine = "%s, %d logical CPUs, %s, Linux %s" % (cpu_model(), os.cpu_count() or 0,
                                                     os_name(), platform.release())
    short, described = commit(root, written)
    return short, [("Date", now), ("Commit", described),
            ("Command", "`%s`" % shlex.join(["python3"] + sys.argv)),
            ("Machine", machine), ("Build", build_settings(bench)),
            ("Peers", "%s, %s, CPython %s" % (libc, icu_version(bench),
                                               platform.python_version()))]


def results_text(tables_text, cpython_rows, runs, settings):
    explanation, sections = parse_tables(tables_text)
    out = ["# Benchmark results", "",
           "Written by `bench/cpython_bench.py` from one run; run it again rather than edit "
           "this file. [README.md](README.md) says how to run it and what the conversions "
           "do to reach these figures.", "",
           "| | |", "|---|---|"]
    out += ["| %s | %s |" % setting for setting in settings]
    out += ["", "The figures are the best of each row's repetitions, which run in random "
            "order among all rows, so that a slow spell of the machine falls on every row "
            "alike; on a shared machine a figure moves from run to run by up to half, the "
            "ratios, taken within one run, less. CPython's figures come from its own run "
            "just before ours.", "", explanation]
    for section in sections:
        out += ["", "## " + section["title"], ""]
        if section["own"]:
            out += [section["own"], ""]
        out.append(markdown_table(section["header"], section["rows"]))
    out += ["", "## CPython's codecs", "",
            "Best MB/s of input over %d runs in one process; str: the UTF-8 side is a `str` "
            "already; bytes: UTF-8 bytes, decoded or encoded as well; peak: memory traced "
            "during one conversion of the bytes form." % runs, ""]
    out.append(markdown_table(["row", "mode", "errors", "str", "bytes", "peak bytes"],
                              cpython_rows))
    return "\n".join(out) + "\n", sections


def summary_text(sections, date, short_commit, results_link):
    return "\n".join([
        SUMMARY_BEGIN,
        textwrap.fill("Best MB/s of input, %s, at commit %s; ratio: ours over the fastest of "
                      "glibc's iconv, ICU and CPython's codecs. Every table, and the machine "
                      "and command: [%s](%s)." % (date, short_commit, results_link,
                                                  results_link), 92, break_on_hyphens=False),
        "", summary_table(sections), SUMMARY_END])


def replace_summary(readme, summary):
    """README.md with its summary replaced; an error when the markers are missing."""
    with open(readme) as f:
        text = f.read()
    begin, end = text.find(SUMMARY_BEGIN), text.find(SUMMARY_END)
    if begin < 0 or end < begin:
        raise ValueError("%s has no benchmark summary between %r and %r"
                         % (readme, SUMMARY_BEGIN, SUMMARY_END))
    return text[:begin] + summary + text[end + len(SUMMARY_END):]


def setting(bench, results, readme):
    """What is measured where, taken before the run (the tree may change during it): the
    commit in short and the (name, value) lines of the report."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    return setting_lines(bench, root, [p for p in (results, readme) if p])


def write(tables_text, cpython_rows, runs, measured, results, readme):
    """Writes the results file and, when `readme` is given, the summary in it; `measured`
    is what setting() returned."""
    short_commit, settings = measured
    text, sections = results_text(tables_text, cpython_rows, runs, settings)
    new_readme = None
    if readme:
        link = os.path.relpath(os.path.abspath(results), os.path.dirname(os.path.abspath(readme)))
        summary = summary_text(sections, dict(settings)["Date"], short_commit, link)
        new_readme = replace_summary(readme, summary)
    with open(results, "w") as f:
        f.write(text)
    if new_readme is not None:
        with open(readme, "w") as f:
            f.write(new_readme)
