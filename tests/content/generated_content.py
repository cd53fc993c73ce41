#!/usr/bin/env python3
"""Runs the content generator into a copy of assets/ and fails, naming the
files, where its output differs from what is committed.

    python3 tests/content/generated_content.py [SOURCE_ROOT]
"""
import difflib
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

# Folders the generator writes whole: a file in them that it does not make is
# a hand-made one it would never keep up to date.
GENERATED_FOLDERS = ("scenes", "templates")
DIFF_LINES = 12


def files_below(folder):
    found = set()
    for top, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(top, name), folder))
    return found


def first_differences(committed, generated):
    with open(committed, encoding="utf-8", errors="replace") as a, \
            open(generated, encoding="utf-8", errors="replace") as b:
        diff = difflib.unified_diff(a.readlines(), b.readlines(), "committed", "generated", n=1)
        return [line.rstrip("\n") for _, line in zip(range(DIFF_LINES), diff)]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    assets = os.path.join(root, "assets")
    with tempfile.TemporaryDirectory(prefix="qv-content-") as tmp:
        out = os.path.join(tmp, "assets")
        shutil.copytree(assets, out)
        for folder in GENERATED_FOLDERS:
            shutil.rmtree(os.path.join(out, folder), ignore_errors=True)
        run = subprocess.run([sys.executable, os.path.join(root, "scripts", "content", "make_content.py"), out],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(f"make_content.py failed ({run.returncode}):\n{run.stdout}{run.stderr}")
            return 1

        committed, generated = files_below(assets), files_below(out)
        differing = sorted(f for f in committed & generated
                           if not filecmp.cmp(os.path.join(assets, f), os.path.join(out, f), shallow=False))
        not_committed = sorted(generated - committed)
        not_generated = sorted(committed - generated)
        if not (differing or not_committed or not_generated):
            print(f"{len(generated)} files under assets/ are what scripts/content/make_content.py makes")
            return 0

        for f in differing:
            print(f"assets/{f} differs from the generator's output:")
            print("\n".join("    " + line for line in first_differences(os.path.join(assets, f), os.path.join(out, f))))
        for f in not_committed:
            print(f"assets/{f} is made by the generator but not committed")
        for f in not_generated:
            print(f"assets/{f} is not made by the generator")
        print("Port hand edits of these files into scripts/content/*.py, then run "
              "python3 scripts/content/make_content.py and commit its output.")
        return 1


if __name__ == "__main__":
    sys.exit(main())
