"""What the table generators share: their command line, and writing the generated file
or checking that the committed one is what they generate.

Usage from a generator:
  args = generated_file.parse_args(__doc__, DEFAULT_OUTPUT, argv)
  ...
  return generated_file.write_or_check(SCRIPT, args, text, stale_hint)
"""

import argparse
import difflib
import os
import sys

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def parse_args(doc, default_output, argv, more_outputs=()):
    """The command line; more_outputs holds (option, default, what) for each further file a
    generator writes, given as that option's attribute."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("-o", "--output", default=default_output,
                        help="file to write or check (default: %s)"
                        % os.path.relpath(default_output, REPO_ROOT))
    for option, default, what in more_outputs:
        parser.add_argument(option, default=default, help="%s to write or check (default: %s)"
                            % (what, os.path.relpath(default, REPO_ROOT)))
    parser.add_argument("--check", action="store_true",
                        help="compare with the file instead of writing it; exit 1 if it differs")
    return parser.parse_args(argv)


def write_or_check(script, args, text, stale_hint="", written_note=""):
    """Writes text to args.output (atomically), or with --check compares it with the file
    there; returns the exit status. stale_hint goes into the message about a stale file,
    written_note after the name of a file written."""
    shown = os.path.relpath(args.output, REPO_ROOT)
    if args.check:
        try:
            with open(args.output, encoding="ascii", newline="") as f:
                committed = f.read()
        except OSError as error:
            print("%s: cannot read %s: %s" % (script, args.output, error), file=sys.stderr)
            return 1
        if committed != text:
            diff = difflib.unified_diff(committed.splitlines(), text.splitlines(),
                                        args.output, "regenerated", lineterm="", n=1)
            sys.stderr.write("\n".join(list(diff)[:40]) + "\n")
            print("%s: %s differs from what the generator produces%s; run python3 %s and "
                  "commit the result" % (script, args.output, stale_hint, script),
                  file=sys.stderr)
            return 1
        print("%s: %s is up to date" % (script, shown))
        return 0

    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(tmp, args.output)
    print("%s: wrote %s%s" % (script, shown, written_note))
    return 0
