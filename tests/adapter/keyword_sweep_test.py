#!/usr/bin/env python3
"""Every word of the resource language's table (windres's keywords, the
words Microsoft's rc knows besides, the names that are no keyword) in every
shape of a resource statement: each script compiled by
real windres under strace, through the adapter, and read by the fallback
scan. windres is the judge: the adapter's record must list a file exactly
when windres opens it, a script windres refuses must fail through the
adapter too, and the scan must miss no file windres opens.

Usage: keyword_sweep_test.py ADAPTER SCAN_FILES SOURCE_DIR [--jobs J]
                              [--word W] [--shape S] [--show]

  ADAPTER     the built resweld-windres; a copy named rcl goes on PATH
  SCAN_FILES  the test program that prints what the scan finds (and, with
              --words, the resource language's table, whose words are swept)
  SOURCE_DIR  the source tree (for examples/hello/hello.ico)
  --word W    only the cases of word W (as the lexer spells it)
  --shape S   only the cases of shape S
  --show      print every case, not only those that fail

Each script is the shape's statement for the word, then a statement that
windres reads whatever came before it when it compiles at all, so that a
reader put out of step shows. The files every reading might name are there
("f.bin", "f", a file named after the word), each with content the type
windres may read it as accepts. Exit status: 0 when every case held, 1 when
one did not, 77 when windres, its gcc or strace is missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import differential_test as oracle  # noqa: E402



def table_words(scan_files):
    """The resource language's table as the tool is built with it: windres's
    keywords as its lexer spells them, the words Microsoft's rc knows
    besides, and the names that are no keyword (windows.h's RT_* names,
    TEXTINCLUDE)."""
    out = subprocess.run([scan_files, "--words"], check=True, capture_output=True, text=True)
    return out.stdout.split()


AFTER = '\n2 RCDATA "after.bin"\n'

# Each shape: the script's first statement for word w.
SHAPES = {
    "quoted": lambda w: '1 %s "f.bin"' % w,
    "bare": lambda w: "1 %s f.bin" % w,
    "lower case": lambda w: '1 %s "f.bin"' % w.lower(),
    "memory options": lambda w: '1 %s MOVEABLE DISCARDABLE "f.bin"' % w,
    "in the options' place": lambda w: '1 RCDATA %s "f.bin"' % w,
    "in the options' place, lower case": lambda w: '1 RCDATA %s "f.bin"' % w.lower(),
    "named": lambda w: 'APP_DATA %s "f.bin"' % w,
    "named by a string": lambda w: '"APP" %s "f.bin"' % w,
    "adjacent strings": lambda w: '1 %s "f" ".bin"' % w,
    "after LANGUAGE": lambda w: 'LANGUAGE 9, 1\n1 %s "f.bin"' % w,
    "on LANGUAGE's line": lambda w: 'LANGUAGE 9, 1 1 %s "f.bin"' % w,
    "LANGUAGE as an option": lambda w: '1 %s LANGUAGE 9, 1 "f.bin"' % w,
}


def content(word, icon):
    """What "f.bin" holds: a file that the type windres may read it as accepts."""
    if word == "ICON":
        return icon
    if word == "CURSOR":
        return oracle.cursor(icon)
    if word == "BITMAP":
        return oracle.bitmap()
    if word == "FONT":
        return bytes(128)
    return b"data\n"


class Sweep:
    def __init__(self, args, tools, icon, scratch):
        self.args = args
        self.tools = tools
        self.icon = icon
        self.scratch = scratch

    def env(self):
        env = dict(os.environ)
        env["PATH"] = self.tools + os.pathsep + env.get("PATH", "")
        env["WINDRES"] = oracle.WINDRES
        env.pop("CPATH", None)
        return env

    def windres_alone(self, root, env):
        """Whether windres alone compiles the script, and what it opened."""
        prefix = os.path.join(root, "trace")
        done = subprocess.run(["strace", "-ff", "-xx", "-qq", "-e", "trace=open,openat", "-o",
                               prefix, oracle.WINDRES, "-i", "app.rc", "-O", "coff", "-o",
                               "truth.rbj"], cwd=root, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        try:
            return done.returncode == 0, oracle.opened(prefix, root, []), done.stdout.decode(
                errors="replace").strip()
        finally:
            for entry in os.listdir(root):
                if entry.startswith("trace."):
                    os.remove(os.path.join(root, entry))

    def one(self, case):
        word, shape = case
        root = os.path.join(self.scratch, "%s-%s" % (word, shape.replace(" ", "_").replace("'", "")))
        os.makedirs(root)
        script = SHAPES[shape](word) + AFTER
        files = {"app.rc": script.encode(), "f.bin": content(word, self.icon), "f": b"f\n",
                 "after.bin": b"after\n", word: b"word\n", word.lower(): b"word\n"}
        for name, data in files.items():
            with open(os.path.join(root, name), "wb") as f:
                f.write(data)
        env = self.env()
        problems = []
        compiled, opened, said = self.windres_alone(root, env)
        script_path = os.path.realpath(os.path.join(root, "app.rc"))
        read = opened - {script_path}

        done = subprocess.run(["rcl", "-i", "app.rc", "-o", "out.rbj"], cwd=root, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        record = os.path.join(root, "out.rbj.d")
        if not compiled:
            if done.returncode == 0:
                problems.append("windres alone refused it, the adapter compiled it")
        elif done.returncode != 0:
            problems.append("the adapter failed: " + done.stdout.decode(errors="replace").strip())
        elif not os.path.exists(record):
            problems.append("no record")
        else:
            listed, notes = oracle.listed(record, "out.rbj", root)
            problems += notes
            for name in sorted(opened - listed):
                problems.append("the record leaves out " + os.path.relpath(name, root))
            for name in sorted(listed - opened):
                problems.append("the record lists " + os.path.relpath(name, root) +
                                ", which windres did not open")
            with open(os.path.join(root, "truth.rbj"), "rb") as a, \
                    open(os.path.join(root, "out.rbj"), "rb") as b:
                if a.read() != b.read():
                    problems.append("the object differs from the one windres alone made")

        scan = subprocess.run([self.args.scan_files, "app.rc"], cwd=root, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        found = {os.path.realpath(os.path.join(root, n))
                 for n in scan.stdout.decode(errors="surrogateescape").split("\n") if n}
        if scan.returncode != 0:
            problems.append("the scan failed")
        scan_missed = sorted(read - found)
        for name in scan_missed:
            problems.append("the scan misses " + os.path.relpath(name, root))

        shutil.rmtree(root, ignore_errors=True)
        lines = []
        if problems or self.args.show:
            lines.append("%s, %s: windres %s, opened %s%s" % (
                word, shape, "compiled" if compiled else "refused",
                " ".join(sorted(os.path.relpath(n, root) for n in read)) or "nothing",
                "" if compiled else " (%s)" % said.split("\n")[-1]))
            lines += ["  | " + l for l in script.rstrip("\n").split("\n")]
            lines += ["  " + p for p in problems]
        return {"problems": bool(problems), "read": bool(read), "compiled": compiled,
                "scan_missed": bool(scan_missed), "lines": lines}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("adapter")
    parser.add_argument("scan_files")
    parser.add_argument("source_dir")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--word")
    parser.add_argument("--shape")
    parser.add_argument("--show", action="store_true")
    args = parser.parse_args()

    for tool in ("strace", oracle.WINDRES, "x86_64-w64-mingw32-gcc"):
        if not shutil.which(tool):
            print(tool + " is not installed")
            return 77
    with open(os.path.join(args.source_dir, "examples", "hello", "hello.ico"), "rb") as f:
        icon = f.read()
    args.scan_files = os.path.abspath(args.scan_files)

    words = table_words(args.scan_files)
    if not words:
        print("FAIL: the table lists no word")
        return 1
    cases = [(w, s) for w in words for s in SHAPES
             if (args.word is None or w == args.word) and (args.shape is None or s == args.shape)]
    with tempfile.TemporaryDirectory() as scratch:
        tools = os.path.join(scratch, "tools")
        os.mkdir(tools)
        shutil.copy2(args.adapter, os.path.join(tools, "rcl"))
        sweep = Sweep(args, tools, icon, scratch)
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            outcomes = list(pool.map(sweep.one, cases))

    for outcome in outcomes:
        for line in outcome["lines"]:
            print(line)
    failed = sum(o["problems"] for o in outcomes)
    print("%d cases: windres compiled %d and read a file in %d; %d failed, the scan missed a file "
          "windres read in %d" % (len(cases), sum(o["compiled"] for o in outcomes),
                                  sum(o["read"] for o in outcomes), failed,
                                  sum(o["scan_missed"] for o in outcomes)))
    if not any(o["compiled"] for o in outcomes):
        print("FAIL: windres compiled no case")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
