#!/usr/bin/env python3
"""Generate encodings/cp949_tables.cpp, the tables of CP949's extension of EUC-KR, and
modules/cp949_to_utf8_table.cpp, the reverse fast path's direct table of the extension.

CP949 is EUC-KR (ASCII and KS X 1001) plus the 8822 modern Hangul syllables that KS X 1001
leaves out, at lead bytes 0x81-0xC6 with trail bytes 0x41-0x5A, 0x61-0x7A and 0x81-0xFE
(less the KS X 1001 codes, both bytes 0xA1-0xFE). The extension is taken from two
maintained sources on this machine, never typed in:

  * CPython's cp949 codec, decoding every code of the extension's byte ranges and
    encoding every syllable U+AC00..U+D7A3;
  * glibc's CP949 iconv converter, through iconv_open/iconv from the C library (ctypes),
    doing the same.

The two must agree on every code and every syllable; the script stops otherwise. It checks
that the extension holds exactly the 11172 syllables less those of KS X 1001 (CPython's
euc_kr, rows 0xB0-0xC8), in code order the same as in Unicode order, and writes the file
deterministically (the same bytes on every run).

Two tables, one per direction:

  * cp949_ext2uni_tbl: the value of each code of the extension by lead and trail byte,
    (lead - 0x81) * 190 + (trail - 0x41), 0 where the extension has none (the gaps between
    the trail ranges, the KS X 1001 codes, lead 0xC6 past its last syllable);
  * cp949_uni2ext_tbl: the code of each syllable U+AC00..U+D7A3 in the extension, 0 for
    the syllables of KS X 1001, which the KS X 1001 mapping gives.

And for the fast paths, from the same agreed mapping:

  * cp949_syllable_bytes_tbl: the code of every syllable U+AC00..U+D7A3, of KS X 1001 or
    of the extension, as its two bytes lie in the output (the lead in the low byte);
  * cp949_ext_utf8_tbl (modules/cp949_to_utf8_table.cpp): for each code of the extension,
    indexed as cp949_ext2uni_tbl, its value's UTF-8 bytes in the entry form of
    ksx1001_utf8_tbl (modules/iso2022kr_to_utf8_table.h), or 0.

Usage:
  tools/gen_cp949_tables.py            write encodings/cp949_tables.cpp and
                                       modules/cp949_to_utf8_table.cpp
  tools/gen_cp949_tables.py -o FILE    write FILE instead of the first
  tools/gen_cp949_tables.py --utf8-output FILE
                                       write the direct table to FILE instead
  tools/gen_cp949_tables.py --check    regenerate into memory and compare with the
                                       committed file; exit 1 if it differs
"""

import ctypes
import ctypes.util
import os
import sys

import generated_file
from gen_ksx1001_tables import output_args, utf8_entry

SCRIPT = "tools/gen_cp949_tables.py"
DEFAULT_OUTPUT = os.path.join(generated_file.REPO_ROOT, "encodings", "cp949_tables.cpp")
DEFAULT_UTF8_OUTPUT = os.path.join(generated_file.REPO_ROOT, "modules", "cp949_to_utf8_table.cpp")

# The byte ranges of the extension; must match encodings/cp949_tables.h.
LEAD_FIRST, LEAD_LAST = 0x81, 0xC6
TRAIL_FIRST, TRAIL_LAST = 0x41, 0xFE
TRAIL_RANGES = ((0x41, 0x5A), (0x61, 0x7A), (0x81, 0xFE))
TRAIL_SPAN = TRAIL_LAST - TRAIL_FIRST + 1  # 190
KSX1001_FIRST = 0xA1  # lead and trail both from here on: a KS X 1001 code
SYLLABLE_FIRST, SYLLABLE_LAST = 0xAC00, 0xD7A3
SYLLABLE_COUNT = SYLLABLE_LAST - SYLLABLE_FIRST + 1  # 11172
KSX1001_SYLLABLE_ROWS = range(0xB0, 0xC8 + 1)
KSX1001_SYLLABLE_COUNT = 2350
EXTENSION_COUNT = SYLLABLE_COUNT - KSX1001_SYLLABLE_COUNT  # 8822

# Telling entries: the first and last syllable of the extension, the first after the gap
# at lead 0xA1, and the five syllables that this system's KS X 1001 mapping places in row
# 0xC9, which CP949 gives codes of its own.
TELLING = [
    (0x8141, 0xAC02),
    (0xC652, 0xD7A3),
    (0xA141, 0xC8A5),
    (0x8F4F, 0xB894),
    (0x9B58, 0xC330),
    (0x9BE3, 0xC3BC),
    (0x9D6F, 0xC4D4),
    (0xA763, 0xCB2C),
]


class GenerationError(Exception):
    pass


def require(condition, message):
    if not condition:
        raise GenerationError(message)


def extension_codes():
    """Every code in the extension's byte ranges that is no KS X 1001 code."""
    for lead in range(LEAD_FIRST, LEAD_LAST + 1):
        for first, last in TRAIL_RANGES:
            for trail in range(first, last + 1):
                if lead >= KSX1001_FIRST and trail >= KSX1001_FIRST:
                    continue
                yield (lead << 8) | trail


def syllables():
    return range(SYLLABLE_FIRST, SYLLABLE_LAST + 1)


def cpython_decode(codec, code):
    try:
        text = code.to_bytes(2, "big").decode(codec)
    except UnicodeDecodeError:
        return None
    require(len(text) == 1, "CPython's %s decodes 0x%04X to %d characters" %
            (codec, code, len(text)))
    return ord(text)


def cpython_encode(value):
    try:
        return int.from_bytes(chr(value).encode("cp949"), "big")
    except UnicodeEncodeError:
        return None


def cpython_tables():
    decoded = {}
    for code in extension_codes():
        value = cpython_decode("cp949", code)
        if value is not None:
            decoded[code] = value
    encoded = {v: c for v in syllables() if (c := cpython_encode(v)) is not None}
    return decoded, encoded


class GlibcIconv:
    """One glibc iconv descriptor, converting whole short strings."""

    def __init__(self, libc, to, frm):
        self.libc = libc
        failed = ctypes.c_void_p(-1).value
        self.cd = libc.iconv_open(to, frm)
        require(self.cd is not None and self.cd != failed,
                "glibc: iconv_open(%s, %s) failed (errno %d); are the gconv modules "
                "installed?" % (to.decode(), frm.decode(), ctypes.get_errno()))
        self.inbuf = ctypes.create_string_buffer(8)
        self.outbuf = ctypes.create_string_buffer(16)

    def convert(self, data):
        """The output of converting data whole, or None where glibc refuses it."""
        self.inbuf.raw = data.ljust(len(self.inbuf), b"\0")
        inptr = ctypes.c_char_p(ctypes.addressof(self.inbuf))
        inleft = ctypes.c_size_t(len(data))
        outptr = ctypes.c_char_p(ctypes.addressof(self.outbuf))
        outleft = ctypes.c_size_t(len(self.outbuf))
        self.libc.iconv(self.cd, None, None, None, None)
        result = self.libc.iconv(self.cd, ctypes.byref(inptr), ctypes.byref(inleft),
                                 ctypes.byref(outptr), ctypes.byref(outleft))
        if result == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        return self.outbuf.raw[:len(self.outbuf) - outleft.value]

    def close(self):
        self.libc.iconv_close(self.cd)


def glibc_tables():
    libc_name = ctypes.util.find_library("c")
    require(libc_name is not None, "no C library found for ctypes")
    libc = ctypes.CDLL(libc_name, use_errno=True)
    try:
        libc.gnu_get_libc_version.restype = ctypes.c_char_p
        libc.gnu_get_libc_version()
    except AttributeError:
        raise GenerationError("%s is not glibc; its CP949 converter is not the one this "
                              "table is checked against" % libc_name)
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                           ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                           ctypes.POINTER(ctypes.c_size_t)]
    libc.iconv_close.argtypes = [ctypes.c_void_p]

    decoder = GlibcIconv(libc, b"UCS-4BE", b"CP949")
    encoder = GlibcIconv(libc, b"CP949", b"UCS-4BE")
    try:
        decoded = {}
        for code in extension_codes():
            out = decoder.convert(code.to_bytes(2, "big"))
            if out is None:
                continue
            require(len(out) == 4, "glibc decodes 0x%04X to %d bytes" % (code, len(out)))
            decoded[code] = int.from_bytes(out, "big")
        encoded = {}
        for value in syllables():
            out = encoder.convert(value.to_bytes(4, "big"))
            if out is not None:
                require(len(out) == 2, "glibc encodes U+%04X in %d bytes" % (value, len(out)))
                encoded[value] = int.from_bytes(out, "big")
    finally:
        decoder.close()
        encoder.close()
    return decoded, encoded


def is_ksx1001_code(code):
    return (code >> 8) >= KSX1001_FIRST and (code & 0xFF) >= KSX1001_FIRST


def ksx1001_syllables():
    """The syllables of KS X 1001 (rows 0xB0-0xC8), as CPython's euc_kr decodes them."""
    values = set()
    for row in KSX1001_SYLLABLE_ROWS:
        for cell in range(0xA1, 0xFE + 1):
            value = cpython_decode("euc_kr", row << 8 | cell)
            require(value is not None, "CPython's euc_kr has no value for 0x%04X" %
                    (row << 8 | cell))
            values.add(value)
    require(len(values) == KSX1001_SYLLABLE_COUNT and
            all(SYLLABLE_FIRST <= v <= SYLLABLE_LAST for v in values),
            "KS X 1001's syllable rows do not hold %d distinct syllables" %
            KSX1001_SYLLABLE_COUNT)
    return values


def cross_check(cpython, glibc):
    """The extension, {code: value}, where CPython and glibc agree on all of it."""
    (cp_decoded, cp_encoded), (gl_decoded, gl_encoded) = cpython, glibc
    for name, table, other in (("CPython", cp_decoded, gl_decoded),
                               ("glibc", gl_decoded, cp_decoded)):
        alone = sorted(set(table) - set(other))
        require(not alone, "codes only %s decodes: %s" % (
            name, ", ".join("0x%04X -> U+%04X" % (c, table[c]) for c in alone[:20])))
    disagree = sorted(c for c in cp_decoded if cp_decoded[c] != gl_decoded[c])
    require(not disagree, "CPython and glibc disagree on %d codes: %s" % (
        len(disagree), ", ".join("0x%04X (CPython U+%04X, glibc U+%04X)" %
                                 (c, cp_decoded[c], gl_decoded[c]) for c in disagree[:20])))
    require(set(cp_encoded) == set(syllables()), "CPython's cp949 leaves syllables out")
    differ = sorted(v for v in syllables() if cp_encoded[v] != gl_encoded.get(v))
    require(not differ, "CPython and glibc encode %d syllables differently: %s" % (
        len(differ), ", ".join("U+%04X" % v for v in differ[:20])))
    return dict(cp_decoded), cp_encoded


def verify(extension, encoded, ksx1001):
    require(len(extension) == EXTENSION_COUNT, "the extension has %d codes, expected %d" %
            (len(extension), EXTENSION_COUNT))
    values = set(extension.values())
    require(len(values) == EXTENSION_COUNT, "the extension maps two codes to one value")
    require(values == set(syllables()) - ksx1001,
            "the extension is not the syllables that KS X 1001 leaves out")
    codes = sorted(extension)
    require(all(extension[a] < extension[b] for a, b in zip(codes, codes[1:])),
            "the extension is not in Unicode order")
    for value in syllables():
        code = encoded[value]
        if value in ksx1001:
            require(is_ksx1001_code(code), "U+%04X is written as 0x%04X, outside KS X 1001"
                    % (value, code))
        else:
            require(extension.get(code) == value, "U+%04X is written as 0x%04X, which reads "
                    "as something else" % (value, code))
    for code, value in TELLING:
        require(extension.get(code) == value, "0x%04X does not map to U+%04X" % (code, value))


def build_ext2uni(extension):
    entries = [0] * ((LEAD_LAST - LEAD_FIRST + 1) * TRAIL_SPAN)
    for code, value in extension.items():
        entries[((code >> 8) - LEAD_FIRST) * TRAIL_SPAN + (code & 0xFF) - TRAIL_FIRST] = value
    return entries


def build_uni2ext(extension):
    entries = [0] * SYLLABLE_COUNT
    for code, value in extension.items():
        entries[value - SYLLABLE_FIRST] = code
    return entries


def build_syllable_bytes(encoded):
    """cp949_syllable_bytes_tbl: every syllable's code, lead in the low byte."""
    return [(encoded[v] >> 8) | (encoded[v] & 0xFF) << 8 for v in syllables()]


def build_ext_utf8(ext2uni):
    """cp949_ext_utf8_tbl: the direct table entry of each code's value, or 0."""
    return [utf8_entry(v) if v else 0 for v in ext2uni]


BANNER = """\
// THIS IS A GENERATED FILE. PLEASE DO NOT EDIT.
//
// Generated by {script} from CPython's cp949 codec and glibc's CP949 iconv
// converter, which agree on every code of the extension and every syllable: the {count}
// Hangul syllables that KS X 1001 leaves out, at leads 0x81-0xC6.
//
// Regenerate: python3 {script}
// Check:      python3 {script} --check   (tools/check_generated.sh in CI)
//
// cp949_ext2uni_tbl: the value of each code by lead and trail, 0 where the extension has
// none ({ext_bytes} bytes).
// cp949_uni2ext_tbl: the code of each syllable U+AC00..U+D7A3 in the extension, 0 for the
// syllables of KS X 1001 ({uni_bytes} bytes).
// cp949_syllable_bytes_tbl: the code of each syllable, of KS X 1001 or the extension, as its
// bytes lie in the output, the lead in the low byte ({uni_bytes} bytes).
"""


def render_rows(out, entries, form):
    """Writes entries, 16 to a line, a comment at each 256, in form (0 written as 0)."""
    for start in range(0, len(entries), 16):
        if start % 256 == 0:
            out.append("    // U+%04X" % (SYLLABLE_FIRST + start))
        out.append("    " + " ".join((form % c) if c else "0,"
                                     for c in entries[start:start + 16]))


def render(extension, ext2uni, uni2ext, syllable_bytes):
    out = [BANNER.format(script=SCRIPT, count=len(extension), ext_bytes=len(ext2uni) * 2,
                         uni_bytes=len(uni2ext) * 2).rstrip("\n")]
    out += ["", '#include "encodings/cp949_tables.h"', "", "// clang-format off",
            "const uint16_t cp949_ext2uni_tbl[CP949_EXT2UNI_LEN] = {"]
    for lead in range(LEAD_FIRST, LEAD_LAST + 1):
        out.append("    // lead 0x%02X" % lead)
        row = ext2uni[(lead - LEAD_FIRST) * TRAIL_SPAN:(lead - LEAD_FIRST + 1) * TRAIL_SPAN]
        for start in range(0, TRAIL_SPAN, 16):
            out.append("    " + " ".join(("0x%04X," % v) if v else "0,"
                                         for v in row[start:start + 16]))
    out += ["};", "", "const uint16_t cp949_uni2ext_tbl[CP949_SYLLABLE_COUNT] = {"]
    render_rows(out, uni2ext, "0x%04X,")
    out += ["};", "", "const uint16_t cp949_syllable_bytes_tbl[CP949_SYLLABLE_COUNT] = {"]
    render_rows(out, syllable_bytes, "0x%04X,")
    out += ["};", "// clang-format on"]
    return "\n".join(out) + "\n"


def render_ext_utf8(entries):
    filled = sum(1 for e in entries if e)
    out = [
        "// THIS IS A GENERATED FILE. PLEASE DO NOT EDIT.",
        "//",
        "// Generated by %s with encodings/cp949_tables.cpp, from the same mapping:" % SCRIPT,
        "// for each code of CP949's extension, by lead and trail as cp949_ext2uni_tbl, the",
        "// first two UTF-8 bytes of its value, the last one and their count, from the low byte",
        "// up, or 0 (%d codes filled, %d bytes)." % (filled, len(entries) * 4),
        "//",
        "// Regenerate: python3 %s" % SCRIPT,
        "// Check:      python3 %s --check   (tools/check_generated.sh in CI)" % SCRIPT,
        "",
        '#include "modules/cp949_to_utf8_table.h"',
        "",
        "// clang-format off",
        "const uint32_t cp949_ext_utf8_tbl[CP949_EXT2UNI_LEN] = {",
    ]
    for lead in range(LEAD_FIRST, LEAD_LAST + 1):
        out.append("    // lead 0x%02X" % lead)
        row = entries[(lead - LEAD_FIRST) * TRAIL_SPAN:(lead - LEAD_FIRST + 1) * TRAIL_SPAN]
        for start in range(0, TRAIL_SPAN, 8):
            out.append("    " + " ".join(("0x%08X," % e) if e else "0,"
                                         for e in row[start:start + 8]))
    out += ["};", "// clang-format on"]
    return "\n".join(out) + "\n"


def generate():
    extension, encoded = cross_check(cpython_tables(), glibc_tables())
    verify(extension, encoded, ksx1001_syllables())
    ext2uni = build_ext2uni(extension)
    return (render(extension, ext2uni, build_uni2ext(extension), build_syllable_bytes(encoded)),
            render_ext_utf8(build_ext_utf8(ext2uni)))


def main(argv):
    args = generated_file.parse_args(__doc__, DEFAULT_OUTPUT, argv, [
        ("--utf8-output", DEFAULT_UTF8_OUTPUT, "the reverse fast path's direct table")])
    try:
        tables, utf8_table = generate()
    except GenerationError as error:
        print("%s: FAILED: %s" % (SCRIPT, error), file=sys.stderr)
        return 2
    status = generated_file.write_or_check(SCRIPT, args, tables)
    return generated_file.write_or_check(SCRIPT, output_args(args, args.utf8_output),
                                         utf8_table) or status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
