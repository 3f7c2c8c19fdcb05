#!/usr/bin/env python3
"""Write the benchmark's corpora: real Korean user-interface text, texts made of it, and more.

The text is every Korean translation of the programs installed here (the msgstr strings of
the message catalogs in /usr/share/locale/ko/LC_MESSAGES, about 1.8 MB of UTF-8), read in
a fixed order so that the same machine gives the same bytes. Characters that ISO-2022-KR
cannot represent and control characters other than tab and newline are left out, so that
every converter converts the whole text. From it:

  mixed.txt        the text itself
  hangul.txt       its Hangul syllables alone
  ascii.txt        its ASCII characters alone
  alternating.txt  one ASCII character and one Hangul syllable in turn, as many pairs as
                   the shorter of the two has characters (the worst case for shift functions)
  unrepresentable.txt  the text with about 2% of its characters ones that ISO-2022-KR cannot
                   represent (Latin letters with marks, emoji, Hangul syllables outside
                   KS X 1001) put between its characters
  illegal.txt      the text with about 2% of its bytes invalid UTF-8 (stray continuation
                   bytes, the overlong leads C0 and C1, FE and FF) put between its
                   characters

Beside them, from CPython's euc_kr codec:

  hanja_symbols.txt  every character of the KS X 1001 symbol rows (1 to 12: symbols, jamo,
                   full-width forms, Greek, box drawing, Latin, kana, Cyrillic) and of its
                   4620 ideographs, in random order (a fixed seed), about 1.8 MB
  glossary.txt     a Korean-Hanja glossary of the same length, lines of the shape
                   "가선:架線:": a Hangul word of the text (2 to 5 syllables) and as many
                   Hanja, so runs of a few double-byte characters between one or two ASCII
                   bytes; about a fifth of the Hanja runs end in the word's own Hangul
                   ("가선하다:架線하다:"), and about one line in twenty is a phrase of two
                   words with a space in both fields (a fixed seed)

The texts ISO-2022-KR can carry are also written as ISO-2022-KR, EUC-KR and CP949 by
CPython's iso2022_kr, euc_kr and cp949 codecs (NAME.iso2022kr, NAME.euckr, NAME.cp949), the
inputs of the conversions from those encodings. And two runs of 64 KiB of
broken UTF-8, one of lead bytes C2 that each lack their continuation (lead_bytes.bin),
one of stray continuation bytes 80 (trail_bytes.bin).

Usage: bench/make_corpora.py OUTPUT_DIR [--catalogs DIR]
"""

import argparse
import gettext
import glob
import hashlib
import os
import random
import re
import sys

SEED = 1557
RATE = 0.02
# Characters no ISO-2022-KR converter can represent, of two, three and four UTF-8 bytes.
UNREPRESENTABLE = "éñőçüÅ€₩똠햏쀍😀👍🎉"
# Bytes that no UTF-8 reader takes as the start of a character (stray continuation bytes,
# the overlong leads C0 and C1, FE and FF), each an error of one byte to every converter.
# Cut sequences are left out: a reader may take the byte that broke one along with it.
ILLEGAL = [b"\xff", b"\xfe", b"\x80", b"\xbf", b"\xc0\xaf", b"\xc1\x81", b"\xa0\xa0"]
BROKEN_RUN = 64 * 1024


def catalog_texts(directory):
    files = sorted(glob.glob(os.path.join(directory, "*.mo")))
    if not files:
        sys.exit("make_corpora: no message catalogs in %s; the corpora need Korean "
                 "translations installed" % directory)
    texts = []
    for path in files:
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
        for key in sorted(catalog, key=repr):
            value = catalog[key]
            if key and value:
                texts.append(value)
    return "\n".join(texts)


def representable(ch):
    if ord(ch) < 0x20:
        return ch in "\t\n"
    try:
        ch.encode("iso2022_kr")
    except UnicodeEncodeError:
        return False
    return True


SYMBOL_ROWS = list(range(0xA1, 0xAD))
HANJA_ROWS = list(range(0xCA, 0xFE))
# The glossary's shares of Hanja runs that end in Hangul and of two-word lines.
MIXED_RUN = 0.2
PHRASE = 0.05


def ksx1001_characters(rows):
    """The characters of the given KS X 1001 rows, in code order."""
    chars = []
    for row in rows:
        for cell in range(0xA1, 0xFF):
            try:
                chars.append(bytes([row, cell]).decode("euc_kr"))
            except UnicodeDecodeError:
                pass
    return chars


def hanja_symbols(length, rng):
    """Shuffled copies of the KS X 1001 characters, one after another, to length characters."""
    chars = ksx1001_characters(SYMBOL_ROWS + HANJA_ROWS)
    out = []
    while len(out) < length:
        copy = chars[:]
        rng.shuffle(copy)
        out.extend(copy)
    return "".join(out[:length])


def glossary_entry(word, hanja, rng):
    """One word's fields: the word, and Hanja for it, for some the first syllables alone
    with the rest of the word after them in Hangul."""
    kept = len(word)
    if rng.random() < MIXED_RUN:
        kept = rng.randint(1, len(word) - 1)
    return word, "".join(rng.choice(hanja) for _ in range(kept)) + word[kept:]


def glossary(text, length, rng):
    """Lines "word:漢字:" of the text's Hangul words of 2 to 5 syllables, to length bytes
    of UTF-8 (whole lines)."""
    words = sorted({w for w in re.findall("[\uac00-\ud7a3]+", text) if 2 <= len(w) <= 5})
    short = [w for w in words if len(w) <= 3]
    hanja = ksx1001_characters(HANJA_ROWS)
    lines, size = [], 0
    while size < length:
        if rng.random() < PHRASE:
            entries = [glossary_entry(rng.choice(short), hanja, rng) for _ in range(2)]
            fields = [" ".join(e[0] for e in entries), " ".join(e[1] for e in entries)]
        else:
            fields = list(glossary_entry(rng.choice(words), hanja, rng))
        line = "%s:%s:\n" % tuple(fields)
        lines.append(line)
        size += len(line.encode("utf-8"))
    return "".join(lines)


def with_unrepresentable(text, rng):
    out = []
    for ch in text:
        if rng.random() < RATE:
            out.append(rng.choice(UNREPRESENTABLE))
        out.append(ch)
    return "".join(out).encode("utf-8")


def with_illegal(text, rng):
    """The text as UTF-8 with about RATE of its bytes invalid, put before characters."""
    data = text.encode("utf-8")
    mean = sum(map(len, ILLEGAL)) / len(ILLEGAL)
    per_char = RATE * len(data) / ((1 - RATE) * len(text) * mean)
    out = []
    for ch in text:
        if rng.random() < per_char:
            out.append(rng.choice(ILLEGAL))
        out.append(ch.encode("utf-8"))
    return b"".join(out)


def write(output_dir, name, data):
    with open(os.path.join(output_dir, name), "wb") as f:
        f.write(data)
    print("make_corpora: %s %d bytes sha256 %s" %
          (name, len(data), hashlib.sha256(data).hexdigest()[:16]))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output_dir")
    parser.add_argument("--catalogs", default="/usr/share/locale/ko/LC_MESSAGES")
    args = parser.parse_args(argv)

    text = catalog_texts(args.catalogs)
    keep = {ch for ch in set(text) if representable(ch)}
    mixed = "".join(ch for ch in text if ch in keep)
    hangul = "".join(ch for ch in mixed if 0xAC00 <= ord(ch) <= 0xD7A3)
    ascii_only = "".join(ch for ch in mixed if ord(ch) < 0x80)
    pairs = min(len(hangul), len(ascii_only))
    alternating = "".join(ascii_only[i] + hangul[i] for i in range(pairs))

    rng = random.Random(SEED)
    symbols = hanja_symbols(len(mixed.encode("utf-8")) // 3, rng)
    # Its own generator, so that the other corpora stay as they were.
    glossary_text = glossary(mixed, len(mixed.encode("utf-8")), random.Random(SEED))

    os.makedirs(args.output_dir, exist_ok=True)
    for name, content in (("mixed", mixed), ("hangul", hangul), ("ascii", ascii_only),
                          ("alternating", alternating), ("hanja_symbols", symbols),
                          ("glossary", glossary_text)):
        write(args.output_dir, name + ".txt", content.encode("utf-8"))
        write(args.output_dir, name + ".iso2022kr", content.encode("iso2022_kr"))
        write(args.output_dir, name + ".euckr", content.encode("euc_kr"))
        write(args.output_dir, name + ".cp949", content.encode("cp949"))
    write(args.output_dir, "unrepresentable.txt", with_unrepresentable(mixed, rng))
    write(args.output_dir, "illegal.txt", with_illegal(mixed, rng))
    write(args.output_dir, "lead_bytes.bin", b"\xc2" * BROKEN_RUN)
    write(args.output_dir, "trail_bytes.bin", b"\x80" * BROKEN_RUN)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
