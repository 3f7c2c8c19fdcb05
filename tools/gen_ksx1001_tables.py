#!/usr/bin/env python3
"""Generate encodings/ksx1001_tables.cpp, the KS X 1001 mapping tables, beside it
ksx1001_table_sizes.h, their lengths, and from the same tables
modules/iso2022kr_to_utf8_table.cpp, the reverse fast path's direct table.

The published KS X 1001 mapping is taken from two maintained sources on this machine,
never typed in:

  * CPython's euc_kr codec, decoding every two-byte EUC-KR code 0xA1A1..0xFEFE;
  * glibc's EUC-KR iconv converter, through iconv_open/iconv from the C library (ctypes).

The two must agree on every code that both decode; the script stops otherwise. Neither is
the table this module carries as it stands, so the script then applies these
differences:

  * 0xA4D4 -> U+3164 (the Hangul filler), which CPython does not decode on its own;
  * no 0xA2E8 -> U+327E (added to KS X 1001 in 2002; glibc has it, this table must not);
  * nothing in the user-defined rows 0xC9 and 0xFE, nor outside the published rows
    (dropped from both sources before they are compared);
  * the five syllables that the table places at 0xC9FA..0xC9FE.

The Hangul syllables have one Unicode value each, in the U+AC00 block. U+3400..U+3D2D,
where Unicode 1.1 had them, hold no Hangul since Unicode 2.0 (CJK Extension A since 3.0),
so the script checks that no entry lies there: those values have no code.

It checks the result against the expected counts, block coverage and telling entries
and writes the file deterministically (the same bytes on every run).

Besides the two tables it derives from uni2euc_tbl a lookup in two levels for the writer's
hot path: uni2inc_block_tbl gives, for each block of 64 BMP values, the row of
uni2inc_cell_tbl that holds the block's incs (7-bit form, 0 where uni2euc_tbl has no entry;
row 0 is the empty block). It turns the binary search of up to 14 probes into two loads,
and the block of a three-byte UTF-8 form is given by its first two bytes, its cell by the
third.
For runs of Hangul it derives uni2inc_hangul_tbl as well: the values from U+AC00 on in one
level, each entry the two bytes of the inc in output order (the first in the low byte)
with the top bit of each set, 0 where there is none.

From euc2uni_tbl, before it is written, it derives the reverse fast path's direct table
ksx1001_utf8_tbl: for each of the 94 x 94 codes the UTF-8 bytes of its value. The
user-defined rows 0xC9 and 0xFE, whose values the mapping computes, are left empty except
for the five syllables that euc2uni_tbl holds there: the fast path hands empty codes to the
engine. Each entry holds the first two UTF-8 bytes in its low two bytes, the last UTF-8 byte
in its third (the second again for a two-byte form) and the count in the top byte, so that
a writer stores the first two and then the last at its place without a shift by the count;
0 where the code has no table value.

Usage:
  tools/gen_ksx1001_tables.py            write encodings/ksx1001_tables.cpp,
                                         encodings/ksx1001_table_sizes.h and
                                         modules/iso2022kr_to_utf8_table.cpp
  tools/gen_ksx1001_tables.py -o FILE    write FILE instead, and the sizes beside it
  tools/gen_ksx1001_tables.py --utf8-output FILE
                                         write the direct table to FILE instead
  tools/gen_ksx1001_tables.py --check    regenerate into memory and compare with the
                                         committed files; exit 1 if they differ
"""

import argparse
import ctypes
import ctypes.util
import os
import sys

import generated_file

SCRIPT = "tools/gen_ksx1001_tables.py"
DEFAULT_OUTPUT = os.path.join(generated_file.REPO_ROOT, "encodings", "ksx1001_tables.cpp")
SIZES_NAME = "ksx1001_table_sizes.h"  # written beside the tables
DEFAULT_UTF8_OUTPUT = os.path.join(generated_file.REPO_ROOT, "modules",
                                   "iso2022kr_to_utf8_table.cpp")

BYTE_FIRST, BYTE_LAST = 0xA1, 0xFE  # row and cell bytes of an EUC-KR code
CELLS_PER_ROW = BYTE_LAST - BYTE_FIRST + 1  # 94

# Rows of the published table: symbols, Hangul syllables, Hanja (with their counts).
SYMBOL_ROWS = range(0xA1, 0xAC + 1)
HANGUL_ROWS = range(0xB0, 0xC8 + 1)
HANJA_ROWS = range(0xCA, 0xFD + 1)
USER_ROWS = (0xC9, 0xFE)
SYMBOL_COUNT, HANGUL_COUNT, HANJA_COUNT = 988, 2350, 4888
PUBLISHED_COUNT = SYMBOL_COUNT + HANGUL_COUNT + HANJA_COUNT  # 8226

# Where CPython and glibc part from the published table.
HANGUL_FILLER = (0xA4D4, 0x3164)  # the published table has it; CPython does not decode it
CIRCLED_HANGUL_IEUNG_U = (0xA2E8, 0x327E)  # added in 2002; glibc has it, the table must not

# The five syllables at the end of the user-defined row 0xC9.
ROW_C9_SYLLABLES = [
    (0xC9FA, 0xB894),
    (0xC9FB, 0xC330),
    (0xC9FC, 0xC3BC),
    (0xC9FD, 0xC4D4),
    (0xC9FE, 0xCB2C),
]

UNI2EUC_TBL_LEN = 8231
EUC2UNI_TBL_LEN = 8231
UNI2INC_BLOCKS = 545  # the empty block and the 544 blocks with entries
BLOCK_SIZE = 64  # the values of a block share a three-byte form's first two bytes
BLOCK_COUNT = 0x10000 // BLOCK_SIZE
SEVEN_BIT_MASK = 0x7F7F
CODE_INDEX_SIDE = BYTE_LAST - BYTE_FIRST + 1  # 94 rows and cells in inc2uni_tbl
HANGUL_LOOKUP_FIRST = 0xAC00
HANGUL_LOOKUP_LEN = 16384  # a power of two, so that one test of four indexes bounds them
PRESENT_BITS = 0x8080

# Entries expected per Unicode block: (first, last, entries of uni2euc_tbl).
COVERAGE = [
    (0x00A1, 0x00FE, 32),
    (0x0100, 0x2FFF, 438),
    (0x3000, 0x33FF, 418),
    (0x3400, 0x3D2D, 0),  # the Unicode 1.1 Hangul block: no Hangul since Unicode 2.0
    (0x4E00, 0x9FFF, 4620),
    (0xAC00, 0xD7A3, 2355),
    (0xF900, 0xFA0B, 268),
    (0xFF01, 0xFFE6, 100),
]

# Telling entries of uni2euc_tbl.
TELLING_UNI2EUC = [
    (0x00A1, 0xA2AE),
    (0xFFE6, 0xA3DC),
    (0x3000, 0xA1A1),
    (0xAC00, 0xB0A1),
    (0x4E00, 0xECE9),
    (0xF900, 0xCBD0),
    # Points on which mappings of KS X 1001 differ, settled as the published table does.
    (0x00B7, 0xA1A4),
    (0x2015, 0xA1AA),
    (0x223C, 0xA1AD),
    (0xFF5E, 0xA2A6),
    (0x3164, 0xA4D4),
    # The two characters added in 1998.
    (0x20AC, 0xA2E6),
    (0x00AE, 0xA2E7),
]


class GenerationError(Exception):
    pass


def require(condition, message):
    if not condition:
        raise GenerationError(message)


def all_codes():
    for row in range(BYTE_FIRST, BYTE_LAST + 1):
        for cell in range(BYTE_FIRST, BYTE_LAST + 1):
            yield (row << 8) | cell


def cpython_euc_kr():
    """{EUC-KR code: Unicode value} for every two-byte code CPython's euc_kr decodes."""
    table = {}
    for code in all_codes():
        try:
            text = code.to_bytes(2, "big").decode("euc_kr")
        except UnicodeDecodeError:
            continue
        require(len(text) == 1, "CPython decodes 0x%04X to %d characters" % (code, len(text)))
        table[code] = ord(text)
    return table


def glibc_euc_kr():
    """{EUC-KR code: Unicode value} for every two-byte code glibc's EUC-KR converter decodes."""
    libc_name = ctypes.util.find_library("c")
    require(libc_name is not None, "no C library found for ctypes")
    libc = ctypes.CDLL(libc_name, use_errno=True)
    try:
        libc.gnu_get_libc_version.restype = ctypes.c_char_p
        version = libc.gnu_get_libc_version().decode()
    except AttributeError:
        raise GenerationError("%s is not glibc; its EUC-KR converter is not the one this "
                              "table is checked against" % libc_name)
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                           ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                           ctypes.POINTER(ctypes.c_size_t)]
    libc.iconv_close.argtypes = [ctypes.c_void_p]
    failed = ctypes.c_void_p(-1).value
    cd = libc.iconv_open(b"UCS-4BE", b"EUC-KR")
    require(cd is not None and cd != failed,
            "glibc %s: iconv_open(UCS-4BE, EUC-KR) failed (errno %d); are the gconv "
            "modules installed?" % (version, ctypes.get_errno()))
    table = {}
    try:
        inbuf = ctypes.create_string_buffer(2)
        outbuf = ctypes.create_string_buffer(16)
        for code in all_codes():
            inbuf.raw = code.to_bytes(2, "big")
            inptr = ctypes.c_char_p(ctypes.addressof(inbuf))
            inleft = ctypes.c_size_t(2)
            outptr = ctypes.c_char_p(ctypes.addressof(outbuf))
            outleft = ctypes.c_size_t(len(outbuf))
            result = libc.iconv(cd, ctypes.byref(inptr), ctypes.byref(inleft),
                                ctypes.byref(outptr), ctypes.byref(outleft))
            libc.iconv(cd, None, None, None, None)
            if result == ctypes.c_size_t(-1).value:
                continue
            written = len(outbuf) - outleft.value
            require(inleft.value == 0 and written == 4,
                    "glibc decodes 0x%04X to %d bytes, leaving %d" %
                    (code, written, inleft.value))
            table[code] = int.from_bytes(outbuf.raw[:4], "big")
    finally:
        libc.iconv_close(cd)
    return table


def published_rows_only(source, table):
    """The source's codes in the rows of the published table.

    Neither source maps the user-defined rows 0xC9 and 0xFE, nor the empty rows
    0xAD..0xAF, today; should one start to (ICU, for one, maps the user-defined rows to
    U+E000 up), those codes are still no part of the published table.
    """
    published_rows = set(SYMBOL_ROWS) | set(HANGUL_ROWS) | set(HANJA_ROWS)
    dropped = sorted(c for c in table if (c >> 8) not in published_rows)
    if dropped:
        print("%s: leaving out %d codes of %s outside the published rows (%s)" % (
            SCRIPT, len(dropped), source, ", ".join("0x%04X" % c for c in dropped[:10])),
            file=sys.stderr)
    return {c: v for c, v in table.items() if (c >> 8) in published_rows}


def cross_check(cpython, glibc):
    """The codes on which CPython and glibc agree, the two settled points left out.

    Every code that both decode must decode alike. Only the two settled points (0xA4D4,
    0xA2E8) may be missing from one source, and where a source has them it must give the
    values this table settles on; anything else stops the script.
    """
    settled = dict([HANGUL_FILLER, CIRCLED_HANGUL_IEUNG_U])
    common = sorted(set(cpython) & set(glibc))
    disagree = [c for c in common if cpython[c] != glibc[c]]
    require(not disagree, "CPython and glibc disagree on %d codes: %s" % (
        len(disagree), ", ".join("0x%04X (CPython U+%04X, glibc U+%04X)" %
                                 (c, cpython[c], glibc[c]) for c in disagree[:20])))
    for name, table, other in (("CPython", cpython, glibc), ("glibc", glibc, cpython)):
        alone = sorted(c for c in set(table) - set(other) if c not in settled)
        require(not alone, "codes only %s decodes: %s" % (
            name, ", ".join("0x%04X -> U+%04X" % (c, table[c]) for c in alone[:20])))
        for code, value in settled.items():
            if table.get(code, value) != value:
                raise GenerationError("%s decodes 0x%04X to U+%04X, expected U+%04X" %
                                      (name, code, table[code], value))
    agreed = {c: cpython[c] for c in common if c not in settled}
    require(len(agreed) == PUBLISHED_COUNT - 1,
            "CPython and glibc agree on %d codes besides 0xA2E8 and 0xA4D4, expected %d" %
            (len(agreed), PUBLISHED_COUNT - 1))
    return agreed


def published_table(shared):
    """The published KS X 1001 table: the shared codes with the settled points."""
    table = dict(shared)
    code, value = HANGUL_FILLER
    table[code] = value  # CPython does not decode it; glibc does
    # CIRCLED_HANGUL_IEUNG_U is not in the shared codes and stays out.

    def count_rows(rows):
        return sum(1 for c in table if (c >> 8) in rows)

    require(count_rows(SYMBOL_ROWS) == SYMBOL_COUNT,
            "rows 0xA1-0xAC hold %d codes, expected %d" % (count_rows(SYMBOL_ROWS), SYMBOL_COUNT))
    require(count_rows(HANGUL_ROWS) == HANGUL_COUNT,
            "rows 0xB0-0xC8 hold %d codes, expected %d" % (count_rows(HANGUL_ROWS), HANGUL_COUNT))
    require(count_rows(HANJA_ROWS) == HANJA_COUNT,
            "rows 0xCA-0xFD hold %d codes, expected %d" % (count_rows(HANJA_ROWS), HANJA_COUNT))
    require(len(table) == PUBLISHED_COUNT,
            "the published table has %d codes, expected %d" % (len(table), PUBLISHED_COUNT))
    require(len(set(table.values())) == len(table),
            "the published table maps two codes to one Unicode value")
    return table


def build_tables(published):
    """uni2euc_tbl and euc2uni_tbl as sorted lists of pairs."""
    uni2euc = {value: code for code, value in published.items()}
    euc2uni = dict(published)

    for code, value in ROW_C9_SYLLABLES:
        require(value not in uni2euc, "U+%04X is already mapped" % value)
        require(code not in euc2uni, "0x%04X is already mapped" % code)
        uni2euc[value] = code
        euc2uni[code] = value

    return sorted(uni2euc.items()), sorted(euc2uni.items())


def verify_tables(uni2euc, euc2uni):
    """The properties every consumer of the tables relies on."""
    require(len(uni2euc) == UNI2EUC_TBL_LEN,
            "uni2euc_tbl has %d entries, expected %d" % (len(uni2euc), UNI2EUC_TBL_LEN))
    require(len(euc2uni) == EUC2UNI_TBL_LEN,
            "euc2uni_tbl has %d entries, expected %d" % (len(euc2uni), EUC2UNI_TBL_LEN))
    require(all(a[0] < b[0] for a, b in zip(uni2euc, uni2euc[1:])),
            "uni2euc_tbl is not strictly ascending")
    require(all(a[0] < b[0] for a, b in zip(euc2uni, euc2uni[1:])),
            "euc2uni_tbl is not strictly ascending")

    for value, code in uni2euc:
        require(BYTE_FIRST <= code >> 8 <= BYTE_LAST and BYTE_FIRST <= code & 0xFF <= BYTE_LAST,
                "U+%04X maps to 0x%04X, not an EUC-KR code" % (value, code))
        require(value >= 0x00A1 and not 0xE000 <= value <= 0xF8FF and value <= 0xFFFF,
                "uni2euc_tbl has an entry for U+%04X" % value)

    for first, last, expected in COVERAGE:
        count = sum(1 for value, _ in uni2euc if first <= value <= last)
        require(count == expected, "U+%04X..U+%04X has %d entries, expected %d" %
                (first, last, count, expected))
    require(sum(n for _, _, n in COVERAGE) == UNI2EUC_TBL_LEN, "the coverage table is short")

    require(uni2euc[0] == (0x00A1, 0xA2AE), "the first entry is not U+00A1 -> 0xA2AE")
    require(uni2euc[-1] == (0xFFE6, 0xA3DC), "the last entry is not U+FFE6 -> 0xA3DC")
    forward = dict(uni2euc)
    for value, code in TELLING_UNI2EUC:
        require(forward.get(value) == code, "U+%04X does not map to 0x%04X" % (value, code))
    require(CIRCLED_HANGUL_IEUNG_U[1] not in forward, "U+327E is mapped")

    # euc2uni_tbl: the inverse of uni2euc_tbl, one entry per code.
    reverse = dict(euc2uni)
    require(set(reverse) == set(forward.values()),
            "euc2uni_tbl's codes are not the distinct codes of uni2euc_tbl")
    for code, value in euc2uni:
        require(forward.get(value) == code, "euc2uni_tbl maps 0x%04X to U+%04X, which "
                "uni2euc_tbl does not map back" % (code, value))
    for code, value in ROW_C9_SYLLABLES:
        require(reverse.get(code) == value, "0x%04X does not map to U+%04X" % (code, value))
    hangul = [c for c in reverse if (c >> 8) in HANGUL_ROWS]
    require(len(hangul) == HANGUL_COUNT and all(0xAC00 <= reverse[c] <= 0xD7A3 for c in hangul),
            "a Hangul syllable code maps outside the U+AC00 block")
    require(reverse.get(0xB0A1) == 0xAC00, "0xB0A1 does not map to U+AC00")
    require(reverse.get(0xA1A1) == 0x3000, "0xA1A1 does not map to U+3000")
    require(not any((c >> 8) == 0xFE or ((c >> 8) == 0xC9 and c < 0xC9FA) for c in reverse),
            "a user-defined code other than 0xC9FA..0xC9FE is mapped")


def build_lookup(uni2euc):
    """uni2inc_block_tbl and uni2inc_cell_tbl: uni2euc_tbl as blocks of 64 BMP values."""
    blocks = {}
    for value, code in uni2euc:
        blocks.setdefault(value // BLOCK_SIZE, [0] * BLOCK_SIZE)[value % BLOCK_SIZE] = \
            code & SEVEN_BIT_MASK
    require(len(blocks) + 1 == UNI2INC_BLOCKS,
            "uni2euc_tbl fills %d blocks, expected %d" % (len(blocks), UNI2INC_BLOCKS - 1))
    block_index = [0] * BLOCK_COUNT
    cells = [[0] * BLOCK_SIZE]
    for block in sorted(blocks):
        block_index[block] = len(cells)
        cells.append(blocks[block])
    require(len(cells) <= 0x10000, "a block number does not fit uni2inc_block_tbl's entries")
    return block_index, cells


def build_hangul_lookup(uni2euc):
    """uni2inc_hangul_tbl: the incs from U+AC00 on, byte-swapped and marked present."""
    entries = [0] * HANGUL_LOOKUP_LEN
    for value, code in uni2euc:
        index = value - HANGUL_LOOKUP_FIRST
        if 0 <= index < HANGUL_LOOKUP_LEN:
            inc = code & SEVEN_BIT_MASK
            entries[index] = ((inc & 0xFF) << 8 | inc >> 8) | PRESENT_BITS
    return entries


def verify_hangul_lookup(block_index, cells, entries):
    """Every entry of uni2inc_hangul_tbl says what the two-level lookup says."""
    for index, entry in enumerate(entries):
        value = HANGUL_LOOKUP_FIRST + index
        inc = cells[block_index[value // BLOCK_SIZE]][value % BLOCK_SIZE]
        expected = ((inc & 0xFF) << 8 | inc >> 8) | PRESENT_BITS if inc else 0
        require(entry == expected, "uni2inc_hangul_tbl gives 0x%04X for U+%04X, expected "
                "0x%04X" % (entry, value, expected))


def build_code_index(euc2uni):
    """inc2uni_tbl: the Unicode value of every 94 x 94 code, by row and cell, or 0."""
    entries = [0] * (CODE_INDEX_SIDE * CODE_INDEX_SIDE)
    for code, value in euc2uni:
        row, cell = (code >> 8) - BYTE_FIRST, (code & 0xFF) - BYTE_FIRST
        require(0 <= row < CODE_INDEX_SIDE and 0 <= cell < CODE_INDEX_SIDE,
                "0x%04X is not a code of the 94 x 94 set" % code)
        require(0 < value <= 0xFFFF, "0x%04X maps to U+%04X, outside the BMP" % (code, value))
        entries[row * CODE_INDEX_SIDE + cell] = value
    return entries


def utf8_entry(value):
    """A direct table entry: the first two UTF-8 bytes, the last one and their count."""
    data = chr(value).encode("utf-8", "surrogatepass")
    require(2 <= len(data) <= 3, "U+%04X is not a two- or three-byte form" % value)
    return data[0] | data[1] << 8 | data[-1] << 16 | len(data) << 24


def build_utf8_table(euc2uni):
    """ksx1001_utf8_tbl: the entry of every 94 x 94 code, by row and cell, or 0."""
    entries = [0] * (CODE_INDEX_SIDE * CODE_INDEX_SIDE)
    for code, value in euc2uni:
        row, cell = (code >> 8) - BYTE_FIRST, (code & 0xFF) - BYTE_FIRST
        require(0 <= row < CODE_INDEX_SIDE and 0 <= cell < CODE_INDEX_SIDE,
                "0x%04X is not a code of the 94 x 94 set" % code)
        entries[row * CODE_INDEX_SIDE + cell] = utf8_entry(value)
    return entries


def verify_lookup(uni2euc, block_index, cells):
    """The lookup gives for every BMP value what a search of uni2euc_tbl gives."""
    forward = dict(uni2euc)
    for value in range(0x10000):
        inc = cells[block_index[value // BLOCK_SIZE]][value % BLOCK_SIZE]
        expected = forward[value] & SEVEN_BIT_MASK if value in forward else 0
        require(inc == expected, "the lookup gives 0x%04X for U+%04X, expected 0x%04X" %
                (inc, value, expected))


BANNER = """\
// THIS IS A GENERATED FILE. PLEASE DO NOT EDIT.
//
// Generated by {script} from CPython's euc_kr codec and glibc's EUC-KR
// iconv converter, which agree on every code that both decode ({shared} codes besides the
// two below), with these changes: 0xA4D4 -> U+3164 added,
// 0xA2E8 -> U+327E left out, the five syllables of row 0xC9 (0xC9FA..0xC9FE) added.
// U+3400..U+3D2D, the Hangul block of Unicode 1.1 only, has no code.
//
// Regenerate: python3 {script}
// Check:      python3 {script} --check   (tools/check_generated.sh in CI)
//
// uni2euc_tbl: {uni2euc} entries {{Unicode value, EUC-KR code}}, strictly ascending by value.
// euc2uni_tbl: {euc2uni} entries {{EUC-KR code, Unicode value}}, strictly ascending by code;
// the inverse of uni2euc_tbl.
// uni2inc_block_tbl, uni2inc_cell_tbl: uni2euc_tbl as a lookup of two loads for every BMP
// value, the inc in 7-bit form or 0: {block_bytes} bytes of block numbers and {blocks} blocks
// of 64 incs ({cell_bytes} bytes), in place of a binary search of up to 14 probes.
// uni2inc_hangul_tbl: {hangul_len} values from U+AC00 on in one level ({hangul_bytes} bytes),
// each the inc's two bytes in output order with the top bit of each set, or 0.
// inc2uni_tbl: euc2uni_tbl by row and cell, the Unicode value or 0 ({index_bytes} bytes), in
// place of a binary search of up to 14 probes.
"""

PER_LINE = 5


def render_table(name, length, pairs):
    lines = ["const uint32_t %s[%s][2] = {" % (name, length)]
    for start in range(0, len(pairs), PER_LINE):
        chunk = pairs[start:start + PER_LINE]
        lines.append("    " + " ".join("{0x%04X, 0x%04X}," % pair for pair in chunk))
    lines.append("};")
    return lines


def render_lookup(block_index, cells):
    lines = ["const uint16_t uni2inc_block_tbl[UNI2INC_BLOCK_COUNT] = {"]
    for start in range(0, BLOCK_COUNT, 16):
        if start % 256 == 0:
            lines.append("    // U+%04X" % (start * BLOCK_SIZE))
        lines.append("    " + " ".join("%d," % n for n in block_index[start:start + 16]))
    lines.append("};")
    lines.append("")
    lines.append("const uint16_t uni2inc_cell_tbl[UNI2INC_BLOCKS][UNI2INC_BLOCK_SIZE] = {")
    blocks_of = {n: block for block, n in enumerate(block_index) if n}
    for n, row in enumerate(cells):
        if n == 0:
            lines.append("    {}, // the empty block")
            continue
        lines.append("    { // U+%04X" % (blocks_of[n] * BLOCK_SIZE))
        for start in range(0, BLOCK_SIZE, 16):
            lines.append("        " + " ".join(
                ("0x%04X," % inc) if inc else "0," for inc in row[start:start + 16]))
        lines.append("    },")
    lines.append("};")
    return lines


def render_hangul_lookup(entries):
    lines = ["const uint16_t uni2inc_hangul_tbl[UNI2INC_HANGUL_LEN] = {"]
    for start in range(0, len(entries), 16):
        if start % 256 == 0:
            lines.append("    // U+%04X" % (HANGUL_LOOKUP_FIRST + start))
        lines.append("    " + " ".join(
            ("0x%04X," % entry) if entry else "0," for entry in entries[start:start + 16]))
    lines.append("};")
    return lines


def render_code_index(entries):
    lines = ["const uint16_t inc2uni_tbl[INC2UNI_LEN] = {"]
    for row in range(CODE_INDEX_SIDE):
        lines.append("    // row 0x%02X" % (row + 0x21))
        cells = entries[row * CODE_INDEX_SIDE:(row + 1) * CODE_INDEX_SIDE]
        for start in range(0, CODE_INDEX_SIDE, 16):
            lines.append("    " + " ".join(
                ("0x%04X," % value) if value else "0," for value in cells[start:start + 16]))
    lines.append("};")
    return lines


SIZES_BANNER = """\
// THIS IS A GENERATED FILE. PLEASE DO NOT EDIT.
//
// Generated by {script} with ksx1001_tables.cpp: the lengths of its tables.
//
// Regenerate: python3 {script}
// Check:      python3 {script} --check   (tools/check_generated.sh in CI)
"""


def render_sizes(uni2euc, euc2uni, cells):
    constants = [
        ("size_t", "UNI2EUC_TBL_LEN", "%d" % len(uni2euc)),
        ("size_t", "EUC2UNI_TBL_LEN", "%d" % len(euc2uni)),
        ("size_t", "UNI2INC_BLOCK_SIZE", "%d" % BLOCK_SIZE),
        ("size_t", "UNI2INC_BLOCK_COUNT", "%d" % BLOCK_COUNT),
        ("size_t", "UNI2INC_BLOCKS", "%d" % len(cells)),
        ("uint32_t", "UNI2INC_HANGUL_FIRST", "0x%04X" % HANGUL_LOOKUP_FIRST),
        ("size_t", "UNI2INC_HANGUL_LEN", "%d" % HANGUL_LOOKUP_LEN),
        ("size_t", "INC2UNI_SIDE", "%d" % CODE_INDEX_SIDE),
    ]
    out = [SIZES_BANNER.format(script=SCRIPT).rstrip("\n"), "#pragma once", "",
           "#include <cstddef>", "#include <cstdint>", ""]
    out.extend("inline constexpr %s %s = %s;" % constant for constant in constants)
    return "\n".join(out) + "\n"


def render(uni2euc, euc2uni, shared, block_index, cells, hangul_entries, code_index):
    out = [BANNER.format(script=SCRIPT, shared=shared, index_bytes=len(code_index) * 2,
                         uni2euc=len(uni2euc), euc2uni=len(euc2uni),
                         block_bytes=BLOCK_COUNT * 2, blocks=len(cells),
                         cell_bytes=len(cells) * BLOCK_SIZE * 2,
                         hangul_len=HANGUL_LOOKUP_LEN, hangul_bytes=HANGUL_LOOKUP_LEN * 2)
           .rstrip("\n")]
    out.append("")
    out.append('#include "encodings/ksx1001.h"')
    out.append("")
    out.append("// clang-format off")
    out.extend(render_table("uni2euc_tbl", "UNI2EUC_TBL_LEN", uni2euc))
    out.append("")
    out.extend(render_table("euc2uni_tbl", "EUC2UNI_TBL_LEN", euc2uni))
    out.append("")
    out.extend(render_lookup(block_index, cells))
    out.append("")
    out.extend(render_hangul_lookup(hangul_entries))
    out.append("")
    out.extend(render_code_index(code_index))
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


UTF8_PER_LINE = 8


def render_utf8_table(entries):
    filled = sum(1 for e in entries if e)
    out = [
        "// THIS IS A GENERATED FILE. PLEASE DO NOT EDIT.",
        "//",
        "// Generated by %s with encodings/ksx1001_tables.cpp, from the same" % SCRIPT,
        "// euc2uni_tbl: for each of the 94 x 94 KS X 1001 codes (row and cell",
        "// bytes 0x21-0x7E in 7-bit form), the first two UTF-8 bytes of its value, the last one",
        "// and their count, from the low byte up, or 0 (%d codes filled, %d bytes)." % (
            filled, len(entries) * 4),
        "//",
        "// Regenerate: python3 %s" % SCRIPT,
        "// Check:      python3 %s --check   (tools/check_generated.sh in CI)" % SCRIPT,
        "",
        '#include "modules/iso2022kr_to_utf8_table.h"',
        "",
        "// clang-format off",
        "const uint32_t ksx1001_utf8_tbl[KSX1001_CODES] = {",
    ]
    for row in range(CODE_INDEX_SIDE):
        out.append("    // row 0x%02X" % (0x21 + row))
        line = entries[row * CODE_INDEX_SIDE:(row + 1) * CODE_INDEX_SIDE]
        for start in range(0, CODE_INDEX_SIDE, UTF8_PER_LINE):
            out.append("    " + " ".join(("0x%08X," % e) if e else "0,"
                                         for e in line[start:start + UTF8_PER_LINE]))
    out.append("};")
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


def generate():
    shared = cross_check(published_rows_only("CPython", cpython_euc_kr()),
                         published_rows_only("glibc", glibc_euc_kr()))
    published = published_table(shared)
    uni2euc, euc2uni = build_tables(published)
    verify_tables(uni2euc, euc2uni)
    block_index, cells = build_lookup(uni2euc)
    verify_lookup(uni2euc, block_index, cells)
    hangul_entries = build_hangul_lookup(uni2euc)
    verify_hangul_lookup(block_index, cells, hangul_entries)
    code_index = build_code_index(euc2uni)
    utf8_entries = build_utf8_table(euc2uni)
    return (render(uni2euc, euc2uni, len(shared), block_index, cells, hangul_entries, code_index),
            render_sizes(uni2euc, euc2uni, cells), render_utf8_table(utf8_entries))


def output_args(args, output):
    """args with output in place of args.output, for write_or_check."""
    changed = argparse.Namespace(**vars(args))
    changed.output = output
    return changed


def main(argv):
    args = generated_file.parse_args(__doc__, DEFAULT_OUTPUT, argv, [
        ("--utf8-output", DEFAULT_UTF8_OUTPUT, "the reverse fast path's direct table")])
    try:
        tables, sizes, utf8_table = generate()
    except GenerationError as error:
        print("%s: FAILED: %s" % (SCRIPT, error), file=sys.stderr)
        return 2
    sizes_output = os.path.join(os.path.dirname(args.output), SIZES_NAME)
    status = generated_file.write_or_check(SCRIPT, args, tables)
    status = generated_file.write_or_check(SCRIPT, output_args(args, sizes_output), sizes) or status
    return generated_file.write_or_check(SCRIPT, output_args(args, args.utf8_output),
                                         utf8_table) or status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
