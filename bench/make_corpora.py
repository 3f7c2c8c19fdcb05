#!/usr/bin/env python3
"""Write the benchmark's corpora: real Korean user-interface text and three texts made of it.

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

Usage: bench/make_corpora.py OUTPUT_DIR [--catalogs DIR]
"""

import argparse
import gettext
import glob
import hashlib
import os
import sys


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

    os.makedirs(args.output_dir, exist_ok=True)
    for name, content in (("mixed", mixed), ("hangul", hangul), ("ascii", ascii_only),
                          ("alternating", alternating)):
        data = content.encode("utf-8")
        with open(os.path.join(args.output_dir, name + ".txt"), "wb") as f:
            f.write(data)
        print("make_corpora: %s.txt %d bytes sha256 %s" %
              (name, len(data), hashlib.sha256(data).hexdigest()[:16]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
