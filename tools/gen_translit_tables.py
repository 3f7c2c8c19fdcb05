#!/usr/bin/env python3
"""Generate translit/translit_tables.cpp, the tables of the transliteration plug-in.

The plug-in turns characters that KS X 1001 cannot encode into text that it can. Every
table is derived here from data on this machine, never typed in, except the short
punctuation table and the letter supplement below, which are written out and explained
row by row:

  * What KS X 1001 encodes: CPython's euc_kr codec. A character that it encodes in two
    bytes is in KS X 1001; CPython writes the Hangul syllables that KS X 1001 lacks as
    eight-byte composition sequences, which this script does not count as codes.
  * Hangul: the Hangul syllable arithmetic of the Unicode Standard (chapter 3.12), and
    CPython's unicodedata, which pairs conjoining jamo (U+1100 block) and halfwidth jamo
    (U+FFA0 block) with compatibility jamo (U+3130 block): by the compatibility
    decompositions of the compatibility and halfwidth jamo, and, for the conjoining jamo
    that no compatibility jamo decomposes to (most finals), by their names.
  * Latin, Greek and Cyrillic letters: CPython's unicodedata, in this order of preference:
      1. the canonical decomposition (NFD) without its combining marks (U+00E9 -> e,
         U+01D6 -> u, U+1F00 -> U+03B1);
      2. the compatibility decomposition (NFKD) without its combining marks, which splits
         the ligatures and digraphs (U+FB01 -> fi, U+01C6 -> dz);
      3. the letter that the character's name builds on, for the letters that Unicode does
         not decompose because the mark is part of the glyph: "LATIN SMALL LETTER B WITH
         STROKE" becomes "LATIN SMALL LETTER B", "CYRILLIC CAPITAL LETTER GHE WITH UPTURN"
         becomes "CYRILLIC CAPITAL LETTER GHE";
      4. LETTER_SUPPLEMENT, for the few letters that none of the above covers.
    A step is taken only when every letter it yields is in KS X 1001 or ASCII, or can
    itself be transliterated by these steps.
  * PUNCTUATION: spaces, dashes, quotation marks, dots and signs that KS X 1001 lacks.

Characters that KS X 1001 or ASCII encode get no entry: the conversion asks the plug-in
only for characters that its target cannot write, and for those the character itself is
the best text there is. So U+0111 d with stroke, U+00D8 O with stroke, U+0141 L with
stroke, U+00DF sharp s, U+0153 oe and U+00E6 ae, which Unicode does not decompose, need
no supplement: KS X 1001 encodes them (rows 8 and 9), as KEPT_LETTERS checks. U+0110
capital D with stroke is not among them: KS X 1001's look-alike at 0xA8A2 is U+00D0 ETH,
a different letter, so U+0110 is read D by its name.

Usage:
  tools/gen_translit_tables.py            write translit/translit_tables.cpp
  tools/gen_translit_tables.py -o FILE    write FILE instead
  tools/gen_translit_tables.py --check    regenerate into memory and compare with the
                                          committed file; exit 1 if they differ (a
                                          file made from another Unicode version is
                                          named as such and not checked)
"""

import os
import re
import sys
import unicodedata

import generated_file

SCRIPT = "tools/gen_translit_tables.py"
DEFAULT_OUTPUT = os.path.join(generated_file.REPO_ROOT, "translit", "translit_tables.cpp")

# The Hangul syllable block and its arithmetic.
SYLLABLE_FIRST, SYLLABLE_LAST = 0xAC00, 0xD7A3
LEAD_COUNT, VOWEL_COUNT, TAIL_COUNT = 19, 21, 28
LEAD_FIRST, VOWEL_FIRST, TAIL_FIRST = 0x1100, 0x1161, 0x11A7  # TAIL_FIRST: "no final"
HANGUL_FILLER = 0x3164
KSX1001_SYLLABLE_COUNT = 2350

CONJOINING_JAMO = range(0x1100, 0x11FF + 1)
HALFWIDTH_JAMO = range(0xFFA0, 0xFFDC + 1)
COMPATIBILITY_JAMO = range(0x3131, 0x318E + 1)

LETTER_SCRIPTS = ("LATIN", "GREEK", "CYRILLIC")

# Letters in KS X 1001 that have no canonical decomposition; they need no entry.
KEPT_LETTERS = [0x00C6, 0x00D0, 0x00D8, 0x00DE, 0x00DF, 0x00E6, 0x00F0, 0x00F8, 0x00FE,
                0x0111, 0x0126, 0x0127, 0x0131, 0x0141, 0x0142, 0x0152, 0x0153]

# Letters that neither decomposition nor their name reduces to letters of KS X 1001.
# The readings are those of common transliteration practice.
LETTER_SUPPLEMENT = {
    0x1E9E: "SS",      # LATIN CAPITAL LETTER SHARP S: the capital of U+00DF ss
    0x0189: "D",       # LATIN CAPITAL LETTER AFRICAN D: the capital of U+0256 d with tail
    0x0237: "j",       # LATIN SMALL LETTER DOTLESS J, as U+0131 dotless i is read i
    0x03C2: "\u03c3",  # GREEK SMALL LETTER FINAL SIGMA: the word-final form of sigma
}

# Punctuation and signs that decomposition does not reduce to KS X 1001 or ASCII. Empty
# text: the character is invisible and is best left out.
PUNCTUATION = [
    (0x00A0, " ", "NO-BREAK SPACE"),
    (0x2000, " ", "EN QUAD"),
    (0x2001, " ", "EM QUAD"),
    (0x2002, " ", "EN SPACE"),
    (0x2003, " ", "EM SPACE"),
    (0x2004, " ", "THREE-PER-EM SPACE"),
    (0x2005, " ", "FOUR-PER-EM SPACE"),
    (0x2006, " ", "SIX-PER-EM SPACE"),
    (0x2007, " ", "FIGURE SPACE"),
    (0x2008, " ", "PUNCTUATION SPACE"),
    (0x2009, " ", "THIN SPACE"),
    (0x200A, " ", "HAIR SPACE"),
    (0x202F, " ", "NARROW NO-BREAK SPACE"),
    (0x205F, " ", "MEDIUM MATHEMATICAL SPACE"),
    (0x200B, "", "ZERO WIDTH SPACE"),
    (0x200C, "", "ZERO WIDTH NON-JOINER"),
    (0x200D, "", "ZERO WIDTH JOINER"),
    (0x2060, "", "WORD JOINER"),
    (0xFEFF, "", "ZERO WIDTH NO-BREAK SPACE"),
    (0x2010, "-", "HYPHEN"),
    (0x2011, "-", "NON-BREAKING HYPHEN"),
    (0x2012, "-", "FIGURE DASH"),
    (0x2013, "-", "EN DASH"),
    (0x2212, "-", "MINUS SIGN"),
    # KS X 1001 writes its dash as U+2015 HORIZONTAL BAR.
    (0x2014, "\u2015", "EM DASH"),
    (0x2E3A, "\u2015\u2015", "TWO-EM DASH"),
    (0x2E3B, "\u2015\u2015\u2015", "THREE-EM DASH"),
    # KS X 1001 has the four quotation marks U+2018, U+2019, U+201C and U+201D.
    (0x201A, ",", "SINGLE LOW-9 QUOTATION MARK"),
    (0x201B, "\u2018", "SINGLE HIGH-REVERSED-9 QUOTATION MARK"),
    (0x201E, ",,", "DOUBLE LOW-9 QUOTATION MARK"),
    (0x201F, "\u201c", "DOUBLE HIGH-REVERSED-9 QUOTATION MARK"),
    (0x2039, "<", "SINGLE LEFT-POINTING ANGLE QUOTATION MARK"),
    (0x203A, ">", "SINGLE RIGHT-POINTING ANGLE QUOTATION MARK"),
    (0x00AB, "<<", "LEFT-POINTING DOUBLE ANGLE QUOTATION MARK"),
    (0x00BB, ">>", "RIGHT-POINTING DOUBLE ANGLE QUOTATION MARK"),
    # Middle dots: KS X 1001 has U+00B7 MIDDLE DOT.
    (0x30FB, "\u00b7", "KATAKANA MIDDLE DOT"),
    (0xFF65, "\u00b7", "HALFWIDTH KATAKANA MIDDLE DOT"),
    (0x2022, "\u00b7", "BULLET"),
    (0x2027, "\u00b7", "HYPHENATION POINT"),
    (0x2219, "\u00b7", "BULLET OPERATOR"),
    (0x22C5, "\u00b7", "DOT OPERATOR"),
    (0x2024, ".", "ONE DOT LEADER"),
    (0x2044, "/", "FRACTION SLASH"),
    (0x2215, "/", "DIVISION SLASH"),
    # Signs that KS X 1001 has only in their fullwidth forms.
    (0x20A9, "\uffe6", "WON SIGN"),
    (0x00A2, "\uffe0", "CENT SIGN"),
    (0x00A3, "\uffe1", "POUND SIGN"),
    (0x00A5, "\uffe5", "YEN SIGN"),
    (0x00AC, "\uffe2", "NOT SIGN"),
    (0x00AF, "\uffe3", "MACRON"),
    (0x00A6, "|", "BROKEN BAR"),
    (0x00A9, "(C)", "COPYRIGHT SIGN"),
    (0x00B5, "\u03bc", "MICRO SIGN"),
]

# The plug-in's entries hold at most this many UTF-16 units of text, all in the BMP.
ENTRY_TEXT_MAX = 3

# The index of the entries (translit_tables.h): by block of 2**INDEX_BLOCK_BITS code points,
# below INDEX_LIMIT.
INDEX_BLOCK_BITS = 6
INDEX_LIMIT = 0x20000


class GenerationError(Exception):
    pass


def require(condition, message):
    if not condition:
        raise GenerationError(message)


def u(cp):
    return "U+%04X" % cp


def char_name(cp):
    return unicodedata.name(chr(cp), "")


def ksx1001_set():
    """Every character that KS X 1001 encodes, by CPython's euc_kr codec."""
    encoded = set()
    for cp in range(0x80, 0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        try:
            code = chr(cp).encode("euc_kr")
        except UnicodeEncodeError:
            continue
        if len(code) == 2:
            encoded.add(cp)
    require(HANGUL_FILLER in encoded, "CPython's euc_kr does not encode the Hangul filler")
    syllables = [cp for cp in encoded if SYLLABLE_FIRST <= cp <= SYLLABLE_LAST]
    require(len(syllables) == KSX1001_SYLLABLE_COUNT,
            "CPython's euc_kr encodes %d Hangul syllables in two bytes, expected %d" %
            (len(syllables), KSX1001_SYLLABLE_COUNT))
    for cp in KEPT_LETTERS:
        require(cp in encoded, "%s %s is not in KS X 1001; give it an entry" %
                (u(cp), char_name(cp)))
    return frozenset(encoded)


class Tables:
    def __init__(self, ksx1001):
        self.ksx1001 = ksx1001
        self.entries = {}  # code point -> (text, why)

    def writable(self, cp):
        """The plug-in may write cp: printable ASCII or KS X 1001."""
        return 0x20 <= cp <= 0x7E or cp in self.ksx1001

    def needs_entry(self, cp):
        return cp >= 0x80 and cp not in self.ksx1001

    def add(self, cp, text, why):
        require(self.needs_entry(cp), "%s %s is in KS X 1001 or ASCII" % (u(cp), char_name(cp)))
        require(cp not in self.entries, "%s has two entries" % u(cp))
        require(all(self.writable(ord(c)) for c in text),
                "%s maps to %r, which KS X 1001 cannot write" % (u(cp), text))
        require(len(text) <= ENTRY_TEXT_MAX, "%s maps to %d characters" % (u(cp), len(text)))
        self.entries[cp] = (text, why)


def jamo_by_name(cp):
    """The compatibility jamo whose name names the same letter as conjoining jamo cp."""
    name = char_name(cp)
    for prefix in ("HANGUL CHOSEONG ", "HANGUL JUNGSEONG ", "HANGUL JONGSEONG "):
        if name.startswith(prefix):
            name = "HANGUL LETTER " + name[len(prefix):]
    if name == "HANGUL LETTER FILLER":
        name = "HANGUL FILLER"
    try:
        counterpart = ord(unicodedata.lookup(name))
    except KeyError:
        return None
    if counterpart != HANGUL_FILLER and counterpart not in COMPATIBILITY_JAMO:
        return None
    return counterpart


def add_jamo(tables):
    """Conjoining and halfwidth jamo to compatibility jamo; returns the conjoining map.

    A compatibility jamo decomposes to one conjoining jamo, mostly the initial form; the
    other forms of the same letter (most finals, the initial filler) are paired by name."""
    conjoining = {}
    for k in list(COMPATIBILITY_JAMO) + [HANGUL_FILLER]:
        mapping = unicodedata.decomposition(chr(k)).split()
        require(len(mapping) == 2 and mapping[0] == "<compat>" and
                int(mapping[1], 16) in CONJOINING_JAMO,
                "%s does not decompose to one conjoining jamo" % u(k))
        conjoining[int(mapping[1], 16)] = k
    for j in CONJOINING_JAMO:
        if j not in conjoining:
            counterpart = jamo_by_name(j)
            if counterpart is not None:
                conjoining[j] = counterpart
    for j, k in sorted(conjoining.items()):
        if tables.writable(k):
            tables.add(j, chr(k), "%s -> %s" % (char_name(j), char_name(k)))

    for h in HALFWIDTH_JAMO:
        mapping = unicodedata.decomposition(chr(h)).split()
        if not mapping:
            continue
        require(len(mapping) == 2 and mapping[0] == "<narrow>",
                "%s decomposes to %s" % (u(h), " ".join(mapping)))
        k = int(mapping[1], 16)
        require(k == HANGUL_FILLER or k in COMPATIBILITY_JAMO,
                "%s decomposes to %s" % (u(h), u(k)))
        if tables.writable(k):
            tables.add(h, chr(k), "%s -> %s" % (char_name(h), char_name(k)))
    return conjoining


def syllable_jamo(conjoining):
    """The compatibility jamo of each lead, vowel and tail index of a Hangul syllable."""
    lead = [conjoining.get(LEAD_FIRST + i) for i in range(LEAD_COUNT)]
    vowel = [conjoining.get(VOWEL_FIRST + i) for i in range(VOWEL_COUNT)]
    tail = [HANGUL_FILLER] + [conjoining.get(TAIL_FIRST + i) for i in range(1, TAIL_COUNT)]
    for kind, jamo in (("lead", lead), ("vowel", vowel), ("tail", tail)):
        require(all(j is not None for j in jamo), "a %s jamo has no compatibility jamo" % kind)
    # Unicode's own check: the syllable decomposes canonically to these conjoining jamo.
    require(unicodedata.normalize("NFD", "\ud7a3") == "\u1112\u1175\u11c2",
            "U+D7A3 does not decompose to U+1112 U+1175 U+11C2")
    return lead, vowel, tail


def strip_marks(text):
    return "".join(c for c in text if not unicodedata.category(c).startswith("M"))


def base_by_name(cp):
    """The letter that "... LETTER X WITH ..." builds on, or None."""
    name = char_name(cp)
    if " LETTER " not in name or " WITH " not in name:
        return None
    try:
        return ord(unicodedata.lookup(name.split(" WITH ")[0]))
    except KeyError:
        return None


def is_script_letter(cp):
    ch = chr(cp)
    return (unicodedata.category(ch).startswith("L") and
            char_name(cp).split(" ")[0] in LETTER_SCRIPTS)


def is_letter_to_read(cp):
    """A Latin, Greek or Cyrillic letter, or a letter-like sign that is canonically one
    (U+212A KELVIN SIGN is K)."""
    if is_script_letter(cp):
        return True
    base = strip_marks(unicodedata.normalize("NFD", chr(cp)))
    return (unicodedata.category(chr(cp)).startswith("L") and len(base) == 1 and
            ord(base) != cp and is_script_letter(ord(base)))


def letter_reading(tables, cp, depth=0):
    """(text, why) that KS X 1001 can write for the letter cp, or None."""
    if tables.writable(cp):
        return chr(cp), "itself"
    if depth > 3:
        return None

    def resolve(text):
        if not text or not all(unicodedata.category(c).startswith("L") for c in text):
            return None
        out = ""
        for c in text:
            reading = letter_reading(tables, ord(c), depth + 1)
            if reading is None:
                return None
            out += reading[0]
        return out

    ch = chr(cp)
    candidates = []
    nfd = unicodedata.normalize("NFD", ch)
    if nfd != ch:
        candidates.append((strip_marks(nfd), "canonical decomposition"))
    nfkd = unicodedata.normalize("NFKD", ch)
    if nfkd != nfd:
        candidates.append((strip_marks(nfkd), "compatibility decomposition"))
    base = base_by_name(cp)
    if base is not None:
        candidates.append((chr(base), "name: %s" % char_name(base)))
    if cp in LETTER_SUPPLEMENT:
        candidates.append((LETTER_SUPPLEMENT[cp], "supplement"))
    for text, why in candidates:
        resolved = resolve(text)
        if resolved is not None:
            return resolved, why
    return None


def add_letters(tables):
    for cp in range(0x80, 0x110000):
        if 0xD800 <= cp <= 0xDFFF or not tables.needs_entry(cp) or not is_letter_to_read(cp):
            continue
        reading = letter_reading(tables, cp)
        if reading is not None:
            text, why = reading
            tables.add(cp, text, "%s (%s)" % (char_name(cp), why))
    for cp in LETTER_SUPPLEMENT:
        require(tables.entries.get(cp, (None, ""))[1].endswith("(supplement)"),
                "%s %s is not read by its supplement entry" % (u(cp), char_name(cp)))


def add_punctuation(tables):
    for cp, text, name in PUNCTUATION:
        require(char_name(cp) == name, "%s is %s, not %s" % (u(cp), char_name(cp), name))
        tables.add(cp, text, name)


def syllable_bits(ksx1001):
    bits = bytearray((SYLLABLE_LAST - SYLLABLE_FIRST + 1 + 7) // 8)
    for cp in ksx1001:
        if SYLLABLE_FIRST <= cp <= SYLLABLE_LAST:
            index = cp - SYLLABLE_FIRST
            bits[index // 8] |= 1 << (index % 8)
    return bits


BANNER = """\
// THIS IS A GENERATED FILE. PLEASE DO NOT EDIT.
//
// Generated by {script} from CPython's euc_kr codec (what KS X 1001
// encodes) and its unicodedata (Unicode {unicode}: decompositions and character names),
// with the letter supplement and the punctuation table written out in the script.
//
// Regenerate: python3 {script}
// Check:      python3 {script} --check"""

PER_LINE = 12


def entry_index(code_points):
    """The two levels of the index for the sorted code_points: the row of each block, and
    the rows (the first code point of each, None for row 0, which is empty), each holding
    the position in translit_tbl plus one of its block's entries, 0 where there is none."""
    size = 1 << INDEX_BLOCK_BITS
    empty = [0] * size
    blocks = [0] * (INDEX_LIMIT >> INDEX_BLOCK_BITS)
    rows = [(None, empty)]
    for position, cp in enumerate(code_points):
        require(cp < INDEX_LIMIT, "%s lies beyond the index" % u(cp))
        require(position + 1 < 1 << 16, "too many entries for the index")
        block = cp >> INDEX_BLOCK_BITS
        if blocks[block] == 0:
            require(len(rows) < 1 << 8, "too many blocks for the index")
            blocks[block] = len(rows)
            rows.append((block << INDEX_BLOCK_BITS, list(empty)))
        rows[blocks[block]][1][cp % size] = position + 1
    # The plug-in reads block 0 for values beyond the index.
    require(blocks[0] == 0, "the first block holds entries")
    return blocks, rows


def render(ksx1001, lead, vowel, tail, tables):
    out = [BANNER.format(script=SCRIPT, unicode=unicodedata.unidata_version)]
    out += ["", '#include "translit/translit_tables.h"', "", "// clang-format off"]

    bits = syllable_bits(ksx1001)
    out.append("const uint8_t ksx1001_syllable_bits[KSX1001_SYLLABLE_BITS_LEN] = {")
    for start in range(0, len(bits), PER_LINE):
        out.append("    " + " ".join("0x%02X," % b for b in bits[start:start + PER_LINE]))
    out.append("};")

    for name, length, jamo in (("lead_jamo", "LEAD_COUNT", lead),
                               ("vowel_jamo", "VOWEL_COUNT", vowel),
                               ("tail_jamo", "TAIL_COUNT", tail)):
        out.append("")
        out.append("const uint16_t %s[%s] = {" % (name, length))
        for start in range(0, len(jamo), PER_LINE // 2):
            out.append("    " + " ".join("0x%04X," % j for j in jamo[start:start + PER_LINE // 2]))
        out.append("};")

    out.append("")
    out.append("const translit_entry translit_tbl[] = {")
    for cp in sorted(tables.entries):
        text, why = tables.entries[cp]
        units = [ord(c) for c in text] + [0] * (ENTRY_TEXT_MAX - len(text))
        out.append("    {0x%04X, {%s}, %d}, // %s" % (
            cp, ", ".join("0x%04X" % x for x in units), len(text), why))
    out.append("};")
    out.append("const size_t translit_tbl_len = sizeof(translit_tbl) / sizeof(translit_tbl[0]);")

    blocks, rows = entry_index(sorted(tables.entries))
    out.append("")
    out.append("// The shape of the index that this file was generated for.")
    out.append("static_assert(TRANSLIT_BLOCK_BITS == %d && TRANSLIT_INDEX_LIMIT == 0x%X);"
               % (INDEX_BLOCK_BITS, INDEX_LIMIT))
    out.append("const uint8_t translit_block[TRANSLIT_INDEX_LIMIT >> TRANSLIT_BLOCK_BITS] = {")
    for start in range(0, len(blocks), PER_LINE * 2):
        out.append("    " + " ".join("%d," % b for b in blocks[start:start + PER_LINE * 2]))
    out.append("};")
    out.append("")
    out.append("const uint16_t translit_slots[][TRANSLIT_BLOCK_SIZE] = {")
    for number, (first, row) in enumerate(rows):
        out.append("    {   // %d: %s" % (number, "none" if first is None else "from " + u(first)))
        for start in range(0, len(row), PER_LINE):
            out.append("        " + " ".join("%d," % x for x in row[start:start + PER_LINE]))
        out.append("    },")
    out.append("};")
    out.append("// clang-format on")
    return "\n".join(out) + "\n", len(tables.entries)


def generate():
    ksx1001 = ksx1001_set()
    tables = Tables(ksx1001)
    conjoining = add_jamo(tables)
    lead, vowel, tail = syllable_jamo(conjoining)
    add_letters(tables)
    add_punctuation(tables)
    return render(ksx1001, lead, vowel, tail, tables)


def committed_unicode_version(path):
    """The Unicode version named in the banner of the committed tables, or None."""
    try:
        with open(path, encoding="ascii") as f:
            banner = f.read(1024)
    except OSError:
        return None
    found = re.search(r"unicodedata \(Unicode ([0-9.]+)", banner)
    return found.group(1) if found else None


def main(argv):
    args = generated_file.parse_args(__doc__, DEFAULT_OUTPUT, argv)
    # Another Unicode version decomposes and names characters differently, so the tables
    # would differ without anything being wrong: say which versions meet and check
    # nothing, rather than report the committed file as stale.
    committed = committed_unicode_version(args.output) if args.check else None
    if committed is not None and committed != unicodedata.unidata_version:
        print("%s: %s comes from Unicode %s, this Python's unicodedata is Unicode %s; "
              "not checked (check or regenerate it with a Python of Unicode %s)"
              % (SCRIPT, os.path.relpath(args.output, generated_file.REPO_ROOT), committed,
                 unicodedata.unidata_version, committed))
        return 0
    try:
        text, entries = generate()
    except GenerationError as error:
        print("%s: FAILED: %s" % (SCRIPT, error), file=sys.stderr)
        return 2
    return generated_file.write_or_check(
        SCRIPT, args, text, stale_hint=" (Unicode %s here)" % unicodedata.unidata_version,
        written_note=" (%d entries)" % entries)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
