#!/usr/bin/env python3
"""Random resource scripts, each compiled by real windres under strace and
through the adapter: every dependency record must list exactly the files
windres and its preprocessor opened, and the object must be the one windres
alone made.

Usage: differential_test.py ADAPTER SOURCE_DIR [--seed N] [--cases M]
                            [--jobs J] [--case K] [--keep DIR] [--show]
                            [--windres PROGRAM]

  ADAPTER     the built resweld-windres; copies named rcl and
              x86_64-w64-mingw32-resweld-windres go on PATH
  SOURCE_DIR  the source tree (for examples/hello/hello.ico)
  --seed N    the run's seed (default 1); case K of seed N is always the same
  --cases M   how many cases (default 300)
  --case K    only case K of the seed
  --jobs J    cases at a time (default: the processors)
  --keep DIR  leave each case's files in DIR/case-K instead of removing them
  --show      print each case's script and results, not only the differences
  --windres PROGRAM  the windres under test, alone and behind the adapter
              (default x86_64-w64-mingw32-windres; e.g. llvm-windres-19)

Each case is compiled in two forms, each against windres alone on the same
command line in the same directory: `rcl -i SCRIPT -o out.rbj` from the case's
root (its include folders in CPATH), and the gprbuild driver form
`x86_64-w64-mingw32-resweld-windres --depfile=app.d [-I...] [-D...] -i /abs/SCRIPT
-o app.coff` from its obj/ folder. A form that windres alone refuses is skipped
and counted. Some files have a copy in other letters where windres looks
first, which must lose to the file as named. Names that only windres on
Windows finds (backslashes, other letters alone) are not in the grammar:
windres alone, the judge here, fails on them; tests/gnat/windows_written_test.sh
has those. Exit status: 0 when every record matched, 1 when one differed,
77 when windres, its preprocessor or strace is missing.
"""

import argparse
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

WINDRES = "x86_64-w64-mingw32-windres"
DRIVER = "x86_64-w64-mingw32-resweld-windres"
SYSTEM_DIRS = ("/usr/", "/lib/", "/lib64/", "/lib32/", "/etc/", "/proc/", "/dev/", "/sys/",
               "/bin/", "/sbin/", "/opt/", "/run/", "/var/")

# The files a case names.

def bitmap():
    pixels = b"\x00\x00\xff\x00"
    info = struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def cursor(icon):
    # A cursor file is an icon file of type 2, the hot spot where the planes
    # and bit count were.
    return icon[:2] + b"\x02\x00" + icon[4:]


# Folders a file may sit in, below the place it is looked up from; the
# characters are those real projects' names hold.
FOLDERS = ["", "", "", "res/", "my res/", "res$/", "#img/", "a&b/", "it's/", "x+y%/", "res/sub dir/",
           "lin\\#ux/"]
# Characters mixed into file names.
ODD = [" ", "$", "#", "%", "+", "&", "'", "$$", " #", "\\ "]
# Folders of included files, below the including file or an include folder.
HEADER_FOLDERS = ["", "", "res/", "my hdr$/", "lin\\#ux/"]
# Where the script may be, below the case's root ("" is the root itself,
# where rcl runs, so windres adds no folder of its own to its search).
SCRIPT_DIRS = ["", "src", "src", "src dir", "#res", "dev$", "a&b", "x+y%z"]
SCRIPT_NAMES = ["app.rc", "app.rc", "my app.rc", "app+1.rc", "res#1.rc"]
# Folders given to the driver form with -I (and to the rcl form in CPATH).
INCLUDE_DIRS = ["inc", "include", "my inc", "inc+2", "inc%", "inc#1", "dev$", "common/headers"]
# windres's types of a file, which take memory options only.
FILE_TYPES = ("ICON", "CURSOR", "BITMAP", "FONT", "MESSAGETABLE")
# Types that once parted the record from windres: its other types, a type it
# knows only in capitals written otherwise, and one Microsoft's rc knows and
# windres does not; each user data to windres.
OTHER_TYPES = ["DLGINIT", "DLGINCLUDE", "ANICURSOR", "ANIICON", "PLUGPLAY", "VXD", "MANIFEST",
               "dialog", "Icon", "rcdata", "DESIGNINFO"]
MEMORY_OPTIONS = ["", "", "DISCARDABLE ", "MOVEABLE PURE ", "PRELOAD LOADONCALL FIXED IMPURE "]
OPTIONS = ["LANGUAGE 9, 1 ", "VERSION 3 CHARACTERISTICS 7 ", "DISCARDABLE LANGUAGE 0x409, 2 "]
BARE = re.compile(r"[A-Za-z][A-Za-z0-9._/$-]*\Z")
HEX = "0123456789abcdefABCDEF"


class Case:
    """One random script and the tree of files around it, built in memory."""

    def __init__(self, rng, icon, llvm=False):
        self.rng = rng
        self.icon = icon
        # llvm-windres takes a file name's string as written, escapes and
        # all, and joins no adjacent strings: its cases spell names plainly.
        self.llvm = llvm
        self.folders = [f for f in FOLDERS if not llvm or "\\" not in f]
        self.odd = [c for c in ODD if not llvm or "\\" not in c]
        self.files = {}        # path below the root -> bytes
        self.defines = []      # -D arguments of the driver form, as argv words
        self.count = 0
        self.script_dir = rng.choice(SCRIPT_DIRS)
        self.script = os.path.join(self.script_dir, rng.choice(SCRIPT_NAMES))
        self.include_dirs = rng.sample(INCLUDE_DIRS, rng.choice([0, 1, 1, 2]))
        self.prologue = []     # lines at the top of the script
        self.windows_h = False
        self.here = self.script_dir  # the folder of the file being written
        self.manifest_type = False

    def unique(self, prefix):
        self.count += 1
        return "%s_%d" % (prefix, self.count)

    def chance(self, p):
        return self.rng.random() < p

    # Names.

    def stem(self):
        base = self.rng.choice(["app", "data", "logo", "main", "cfg", "x"]) + str(self.count)
        self.count += 1
        if self.chance(0.6):
            at = self.rng.randrange(1, len(base))
            base = base[:at] + self.rng.choice(self.odd) + base[at:]
        return base

    def places(self):
        """Where a file goes, as folders below the root: the script's folder
        mostly, and now and then copies where windres looks before it."""
        lookups = ["", "obj"] + self.include_dirs
        chosen = [self.script_dir] if self.chance(0.92) else []
        for place in lookups:
            if self.chance(0.25):
                chosen.append(place)
        return chosen or [self.rng.choice(lookups + [self.script_dir])]

    def place(self, name, content, places=None):
        for where in places if places is not None else self.places():
            self.files[os.path.normpath(os.path.join(where, name))] = content

    def content(self, kind):
        if kind == "ICON":
            return self.icon
        if kind == "CURSOR":
            return cursor(self.icon)
        if kind == "BITMAP":
            return bitmap()
        if kind == "FONT":
            return bytes(128)
        return ("%s %d\n" % (kind, self.count)).encode()

    def data_name(self, extension):
        return self.rng.choice(self.folders) + self.stem() + extension

    # Spellings: the script's text for a name windres reads as `name`. Each
    # returns the text, or None when the shape cannot spell that name.

    def quoted(self, name):
        return '"' + name.replace("\\", "\\\\") + '"'

    def escaped(self, name):
        at = self.rng.randrange(len(name))
        c = name[at]
        if c == "\\":
            return None
        if self.chance(0.5) and (at + 1 == len(name) or name[at + 1] not in HEX):
            code = "\\x%02x" % ord(c)
        else:
            code = "\\%03o" % ord(c)
        return self.quoted(name[:at])[:-1] + code + self.quoted(name[at + 1:])[1:]

    def adjacent(self, name):
        if len(name) < 2:
            return None
        at = self.rng.randrange(1, len(name))
        head, tail = self.quoted(name[:at]), self.quoted(name[at:])
        if self.chance(0.6):
            macro = self.unique("RESDIR")
            self.define(macro, head)
            head = macro
        return head + " " + tail

    def macro(self, name):
        macro = self.unique("FILE")
        shapes = [self.quoted] if self.llvm else [self.quoted, self.escaped, self.adjacent]
        self.define(macro, self.rng.choice(shapes)(name) or self.quoted(name))
        return macro

    def bare(self, name):
        return name if BARE.match(name) else None

    def spell(self, name):
        shapes = [self.quoted, self.quoted, self.escaped, self.adjacent, self.macro, self.bare]
        if self.llvm:
            shapes = [self.quoted, self.quoted, self.macro, self.bare]
        return self.rng.choice(shapes)(name) or self.quoted(name)

    def define(self, macro, value):
        """A #define, in the script or in a header it includes."""
        line = "#define %s %s" % (macro, value)
        if self.chance(0.3):
            outer, self.here = self.here, self.script_dir
            self.prologue.append(self.included(".h", lambda: [line]))
            self.here = outer
        else:
            self.prologue.append(line)

    def included(self, extension, make_lines):
        """The #include line for a new file of make_lines, placed where the
        preprocessor finds it: beside the including file, or in an include
        folder (by <> or by ""). A header also holds resource text, which
        windres must not compile."""
        name = self.rng.choice(HEADER_FOLDERS) + self.stem() + extension
        if self.include_dirs and self.chance(0.4):
            folder, bracket = self.rng.choice(self.include_dirs), self.chance(0.5)
        else:
            folder, bracket = self.here, False
        path = os.path.normpath(os.path.join(folder, name))
        outer, self.here = self.here, os.path.dirname(path)
        lines = make_lines()
        self.here = outer
        if extension == ".h":
            decoy = self.data_name(".bin")
            self.place(decoy, b"decoy\n", [self.script_dir, ""])
            lines = lines + ["1 RCDATA " + self.quoted(decoy), 'STRINGTABLE BEGIN 1, "header" END']
        self.files[path] = ("\n".join(lines) + "\n").encode()
        return "#include <%s>" % name if bracket else '#include "%s"' % name

    # Statements.

    def resource(self):
        kind = self.rng.choice(["ICON", "CURSOR", "BITMAP", "FONT", "HTML", "MESSAGETABLE",
                                "RCDATA", "RCDATA", "MYDATA", "24", "RT_MANIFEST",
                                "MANIFEST_TYPE", "2110"] + ([] if self.llvm else OTHER_TYPES))
        type_text = kind
        if kind == "RT_MANIFEST" and not self.windows_h:
            self.windows_h = True
            self.prologue.insert(0, "#include <windows.h>")
        if kind == "MANIFEST_TYPE" and not self.manifest_type:
            self.manifest_type = True
            self.define("MANIFEST_TYPE", "24")
        name = self.data_name(self.rng.choice([".bin", ".dat", ".manifest", ".ico", ""]) or ".bin")
        self.place(name, self.content(kind))
        if self.chance(0.15):
            # The name in other letters where windres looks first: the file
            # there as written must win, as it does for windres alone.
            self.place(name.swapcase(), b"other letters\n",
                       self.rng.sample(["", "obj"] + self.include_dirs, 1))
        if self.chance(0.05):
            text = self.quoted("@ROOT@/" + os.path.normpath(os.path.join(self.script_dir, name)))
            self.place(name, self.content(kind), [self.script_dir])
        else:
            text = self.spell(name)
        # No id in quotes: windres would join it to a string ending the line
        # before (keyword_sweep_test.py has that shape).
        ident = self.unique("ID") if self.chance(0.2) else str(100 + self.count)
        # windres's types of a file take memory options only; the others,
        # and user-defined types, any option.
        # llvm-windres refuses the options in the memory options' place.
        options = MEMORY_OPTIONS if kind in FILE_TYPES or self.llvm else MEMORY_OPTIONS + OPTIONS
        flags = self.rng.choice(options)
        return ["%s %s %s%s" % (ident, type_text, flags, text)]

    def language(self):
        """A LANGUAGE statement, alone on its line or before a statement on it."""
        line = "LANGUAGE %s" % self.rng.choice(["9, 1", "0x09, 0x01", "(7), 1 + 1"])
        if self.chance(0.5):
            return [line + " " + self.resource()[0]]
        return [line]

    def from_define(self):
        """A name given by a -D of the driver form, escaped as a shell reads
        it, as windres's command line to its preprocessor is one."""
        macro = self.unique("DATAFILE")
        name = self.data_name(".bin")
        if "\\" in name:
            return self.resource()
        # Characters the shell acts on spoil the whole command line, so
        # they come seldom.
        if any(c in name for c in "&'$") and self.chance(0.9):
            return self.resource()
        self.place(name, b"from -D\n")
        if BARE.match(name) and self.chance(0.3):
            self.defines.append('-D%s="%s"' % (macro, name))
        else:
            self.defines.append('-D%s=\\"%s\\"' % (macro, name))
        return ["#ifdef " + macro, "%d RCDATA %s" % (100 + self.count, macro), "#endif"]

    def branch(self, depth):
        kind = self.rng.choice(["#if 0", "#ifdef", "#if value", "-D", "#else"])
        inner = self.statements(depth + 1, 1, 2)
        other = self.statements(depth + 1, 1, 2)
        if kind == "#if 0":
            return ["#if 0"] + inner + ["#endif"]
        if kind == "#ifdef":
            macro = self.unique("HAVE")
            if self.chance(0.5):
                self.define(macro, "")
            return ["#ifdef " + macro] + inner + ["#else"] + other + ["#endif"]
        if kind == "#if value":
            macro = self.unique("LEVEL")
            self.define(macro, str(self.rng.randrange(3)))
            return ["#if %s > 1" % macro] + inner + ["#elif %s == 1" % macro] + other + ["#endif"]
        if kind == "-D":
            macro = self.unique("OPTION")
            self.defines.append("-D" + macro)
            return ["#ifdef " + macro] + inner + ["#else"] + other + ["#endif"]
        return ["#if defined(NEVER_DEFINED) || 0", "#else"] + inner + ["#endif"]

    def include_rc2(self, depth):
        """A .rc2 file of statements; windres looks up its names as the
        script's, not from the .rc2 file's folder."""
        return [self.included(".rc2", lambda: self.statements(depth + 1, 1, 3))]

    def include_header(self, depth):
        """A header, maybe including another, that defines a name a
        statement then uses."""
        macro = self.unique("HEADER_FILE")
        name = self.data_name(".bin")
        self.place(name, b"named in a header\n")

        def lines():
            nested = self.include_header(depth + 1)[:1] if depth < 2 and self.chance(0.4) else []
            return nested + ["#define %s %s" % (macro, self.quoted(name))]

        line = self.included(".h", lines)
        if depth == 0:
            return [line, "%d RCDATA %s" % (100 + self.count, macro)]
        return [line]

    def decoy(self):
        """Text that names an existing file that windres does not open."""
        name = self.data_name(".ico")
        self.place(name, self.icon, [self.script_dir, "", "obj"])
        text = self.quoted(name)
        shapes = [
            ["// 1 ICON " + text],
            ["/* %d RCDATA %s */" % (100 + self.count, text)],
            ["%d DIALOG 0, 0, 100, 50" % (100 + self.count), 'CAPTION "dialog"', "BEGIN",
             "  ICON %s, 1, 0, 0, 20, 20" % text,
             '  CONTROL %s, 2, "STATIC", 3, 0, 20, 20, 20' % text, "END"],
            ["STRINGTABLE", "BEGIN", "  %d, %s" % (self.count, text), "END"],
            ["%d VERSIONINFO" % (100 + self.count), "FILEVERSION 1,0,0,0", "BEGIN",
             '  BLOCK "StringFileInfo"', "  BEGIN", '    BLOCK "040904b0"', "    BEGIN",
             '      VALUE "OriginalFilename", ' + text, "    END", "  END", "END"],
            ["%d RCDATA { %s, 1, 2 }" % (100 + self.count, text)],
            ["%d MENU" % (100 + self.count), "BEGIN", "  MENUITEM %s, 100" % text, "END"],
        ]
        return self.rng.choice(shapes)

    def statements(self, depth, low, high):
        table = [self.resource, self.resource, self.resource, self.from_define, self.decoy,
                 self.decoy] + ([] if self.llvm else [self.language])
        if depth < 2:
            table += [lambda: self.branch(depth), lambda: self.include_rc2(depth),
                      lambda: self.include_header(depth)]
        lines = []
        for _ in range(self.rng.randint(low, high)):
            lines += self.rng.choice(table)()
        return lines

    def build(self):
        body = self.statements(0, 2, 7)
        text = "\n".join(self.prologue + body) + "\n"
        self.files[os.path.normpath(self.script)] = text.encode()
        return self


# The oracle: what windres and its preprocessor opened, from strace.

OPEN = re.compile(r'^(?:openat\((?:AT_FDCWD|-?\d+), |open\()"((?:\\x[0-9a-f]{2})*)", ([A-Z_|]+)'
                  r'(?:, 0[0-7]*)?\) = (-?\d+)')


def opened(trace_prefix, cwd, excluded):
    """Files the traced processes opened for reading, outside the system's
    folders, by real names."""
    folder, stem = os.path.split(trace_prefix)
    names = set()
    for entry in os.listdir(folder):
        if not entry.startswith(stem + "."):
            continue
        with open(os.path.join(folder, entry), encoding="ascii") as trace:
            for line in trace:
                if not line.startswith(("open", "openat")):
                    continue
                m = OPEN.match(line)
                if not m:
                    raise RuntimeError("a trace line the oracle cannot read: " + line.strip())
                if int(m.group(3)) < 0 or "O_DIRECTORY" in m.group(2):
                    continue
                if "O_WRONLY" in m.group(2) or "O_RDWR" in m.group(2):
                    continue
                name = bytes.fromhex(m.group(1).replace("\\x", "")).decode("utf-8", "surrogateescape")
                path = os.path.normpath(os.path.join(cwd, name))
                if path.startswith(SYSTEM_DIRS):
                    continue
                if not os.path.exists(path):
                    continue  # a scratch file, gone
                names.add(os.path.realpath(path))
    return names - {os.path.realpath(e) for e in excluded}


# A record read as make reads it.

def without_comment(line):
    """The line up to its comment: a # after an even number of backslashes,
    half of them kept; after an odd number it is a #, and after a single $
    the name of a variable."""
    out, i = "", 0
    while i < len(line):
        c = line[i]
        if c == "$" and i + 1 < len(line) and line[i + 1] in "$#":
            out += line[i:i + 2]
            i += 2
            continue
        if c == "#":
            n = len(line[:i]) - len(line[:i].rstrip("\\"))
            out = out[:len(out) - (n - n // 2)]
            if n % 2 == 0:
                break
            out += "#"
        else:
            out += c
        i += 1
    return out


def expanded(text):
    """$$ as $, every variable reference as nothing: none is defined."""
    out, i = [], 0
    while i < len(text):
        if text[i] != "$" or i + 1 == len(text):
            out.append(text[i])
            i += 1
        elif text[i + 1] == "$":
            out.append("$")
            i += 2
        elif text[i + 1] in "({":
            close = text.find(")" if text[i + 1] == "(" else "}", i)
            i = close + 1 if close >= 0 else len(text)
        else:
            i += 2
    return "".join(out)


def blank_separated(text):
    """Words by GCC's rule for blanks: 2N+1 backslashes before one quote it
    and stand for N, 2N stand for N and end the word."""
    words, word, i = [], None, 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            j = i
            while j < len(text) and text[j] == "\\":
                j += 1
            n = j - i
            if j < len(text) and text[j] in " \t":
                word = (word or "") + "\\" * (n // 2)
                if n % 2:
                    word += text[j]
                    j += 1
            else:
                word = (word or "") + text[i:j]
            i = j
            continue
        if c in " \t":
            if word is not None:
                words.append(word)
            word = None
        else:
            word = (word or "") + c
        i += 1
    if word is not None:
        words.append(word)
    return words


def make_words(text):
    """A make-syntax text read as make reads rules: (targets, prerequisites)
    for each rule, (None, words) for a line that is none."""
    # An odd number of backslashes before the line's end continues it.
    text = re.sub(r"(?<!\\)((?:\\\\)*)\\\n[ \t]*", r"\1 ", text)
    rules = []
    for line in text.split("\n"):
        line = without_comment(line)
        colon = line.find(":")
        if colon < 0:
            if line.strip():
                rules.append((None, blank_separated(expanded(line).rstrip(" \t"))))
            continue
        rules.append((blank_separated(expanded(line[:colon])),
                      blank_separated(expanded(line[colon + 1:]).rstrip(" \t"))))
    return rules


CONSIDERING = re.compile(r"^  Considering target file '(.*)'\.$")


def read_by_make(record, target, cwd):
    """The prerequisites GNU make itself reads in the record, to hold the
    reader above to; None without make."""
    if not shutil.which("make"):
        return None
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    done = subprocess.run(["make", "-r", "-R", "-k", "-d", "-f", record, target], cwd=cwd, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    lines = done.stdout.decode("utf-8", "surrogateescape").split("\n")
    return {m.group(1) for m in map(CONSIDERING.match, lines) if m}


def listed(record, target, cwd):
    with open(record, encoding="utf-8", errors="surrogateescape") as f:
        rules = make_words(f.read())
    names, notes = set(), []
    by_make = read_by_make(record, target, cwd)
    ours = {w for targets, words in rules if targets and target in targets for w in words}
    if by_make is not None and by_make != ours:
        # GNU make is the judge; the reader is for where it is missing.
        notes.append("this test's reader and GNU make read the record differently: %r, make %r" % (
            sorted(ours), sorted(by_make)))
        rules = [([target], sorted(by_make))]
    for targets, prerequisites in rules:
        if targets is None:
            notes.append("text outside any rule: " + " ".join(prerequisites))
        elif target in targets:
            for name in prerequisites:
                path = os.path.normpath(os.path.join(cwd, name))
                names.add(os.path.realpath(path) if os.path.exists(path) else path)
    if not any(targets and target in targets for targets, _ in rules):
        notes.append("no rule for " + target)
    return names, notes


# Running a case.

class Run:
    def __init__(self, args, tools, icon):
        self.args = args
        self.tools = tools
        self.icon = icon
        # The windres under test; callers without the option test GNU windres.
        self.windres = getattr(args, "windres", WINDRES)
        self.llvm = False

    def env(self, **extra):
        env = dict(os.environ)
        env["PATH"] = self.tools + os.pathsep + env.get("PATH", "")
        env["WINDRES"] = self.windres
        env.pop("CPATH", None)
        env.update(extra)
        return env

    def traced(self, root, cwd, windres_args, env):
        prefix = os.path.join(root, "trace")
        command = ["strace", "-ff", "-xx", "-qq", "-e", "trace=open,openat", "-o", prefix,
                   self.windres] + windres_args
        done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        try:
            if done.returncode != 0:
                return None, done.stdout.decode(errors="replace")
            return opened(prefix, cwd, []), ""
        finally:
            for entry in os.listdir(root):
                if entry.startswith("trace."):
                    os.remove(os.path.join(root, entry))

    def forms(self, case, root):
        script_abs = os.path.join(root, case.script)
        obj = os.path.join(root, "obj")
        cpath = os.pathsep.join(os.path.join(root, d) for d in case.include_dirs)
        include_args = []
        for d in case.include_dirs:
            spelled = case.rng.choice([os.path.join(root, d), os.path.join("..", d)])
            include_args += case.rng.choice([["-I" + spelled], ["-I", spelled],
                                             ["--include-dir=" + spelled]])
        driver_args = include_args + case.defines + ["-i", script_abs, "-o", "app.coff"]
        # windres hands its preprocessor a shell line, where a word starting
        # with # would be a comment.
        script = "./" + case.script if case.script.startswith("#") else case.script
        return [
            ("rcl", root, ["-i", script, "-O", "coff", "-o", "truth.rbj"],
             ["rcl", "-i", script, "-o", "out.rbj"], "out.rbj.d", "out.rbj",
             self.env(CPATH=cpath) if cpath else self.env()),
            ("driver", obj, driver_args[:-1] + ["truth.coff"],
             [DRIVER, "--depfile=app.d"] + driver_args, "app.d", "app.coff", self.env()),
        ]

    def one(self, number):
        rng = random.Random("%d:%d" % (self.args.seed, number))
        case = Case(rng, self.icon, self.llvm).build()
        outcome = self.compare(case, "case-%d" % number)
        if outcome["differed"] or self.args.show:
            outcome["report"] = (["case %d of seed %d (again: --seed %d --case %d --show): %s, driver defines %s" % (
                number, self.args.seed, self.args.seed, number, case.script,
                " ".join(quote(d) for d in case.defines) or "none")] + describe(case) + outcome["report"])
        return outcome

    def compare(self, case, name):
        """Compiles `case` in both forms, each against windres alone; the
        outcome, with the report of what differed."""
        base = self.args.keep or self.scratch
        root = os.path.join(base, name)
        if os.path.exists(root):
            shutil.rmtree(root)
        os.makedirs(os.path.join(root, "obj"))
        for d in case.include_dirs:
            os.makedirs(os.path.join(root, d), exist_ok=True)
        for name, content in case.files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if name == os.path.normpath(case.script) or name.endswith((".rc2", ".h")):
                content = content.replace(b"@ROOT@", root.encode())
            with open(path, "wb") as f:
                f.write(content)
        report = []
        outcome = {"differed": 0, "compared": 0, "skipped": []}
        try:
            for form, cwd, windres_args, adapter_args, record, target, env in self.forms(case, root):
                want, refusal = self.traced(root, cwd, windres_args, env)
                if want is None:
                    outcome["skipped"].append(form)
                    if self.args.show:
                        report.append("%s form: windres refused it: %s" % (form, refusal.strip()))
                    continue
                if os.path.realpath(os.path.join(root, case.script)) not in want:
                    raise RuntimeError("the trace of %s does not hold its script" % name)
                done = subprocess.run(adapter_args, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT)
                output = done.stdout.decode(errors="replace").strip()
                record_path = os.path.join(cwd, record)
                problems = []
                got = set()
                if done.returncode != 0:
                    problems.append("the adapter failed (%d): %s" % (done.returncode, output))
                elif not os.path.exists(record_path):
                    problems.append("no record: " + output)
                else:
                    got, notes = listed(record_path, target, cwd)
                    problems += notes
                    # The names windres was handed change nothing it compiles.
                    truth = os.path.join(cwd, windres_args[-1])
                    with open(truth, "rb") as a, open(os.path.join(cwd, target), "rb") as b:
                        if a.read() != b.read():
                            problems.append("the object differs from the one windres alone made")
                outcome["compared"] += 1
                if got != want or problems:
                    outcome["differed"] += 1
                    report.append("%s form differs: %s" % (form, " ".join(quote(a) for a in adapter_args)))
                    report += ["  " + p for p in problems]
                    report += ["  only windres opened:   " + rel(n, root) for n in sorted(want - got)]
                    report += ["  only the record lists: " + rel(n, root) for n in sorted(got - want)]
                    if os.path.exists(record_path):
                        with open(record_path, encoding="utf-8", errors="replace") as f:
                            report.append("  record: " + f.read().strip())
                elif self.args.show:
                    report.append("%s form: %d files, as windres opened" % (form, len(want)))
                    report += ["  " + rel(n, root) for n in sorted(want)]
        finally:
            if not self.args.keep:
                shutil.rmtree(root, ignore_errors=True)
        outcome["report"] = report
        return outcome


def quote(word):
    return word if re.match(r"[A-Za-z0-9_./=:-]+\Z", word) else "'" + word.replace("'", "'\\''") + "'"


def rel(path, root):
    return os.path.relpath(path, root) if path.startswith(root + os.sep) else path


def describe(case):
    lines = []
    for name in sorted(case.files):
        if name == os.path.normpath(case.script) or name.endswith((".rc2", ".h")):
            lines.append("  --- %s" % name)
            lines += ["  | " + l for l in case.files[name].decode().rstrip("\n").split("\n")]
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("adapter")
    parser.add_argument("source_dir")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cases", type=int, default=300)
    parser.add_argument("--case", type=int)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--keep")
    parser.add_argument("--show", action="store_true")
    parser.add_argument("--windres", default=WINDRES)
    args = parser.parse_args()

    llvm = b"llvm-windres" in subprocess.run([args.windres, "--version"], stdout=subprocess.PIPE,
                                             stderr=subprocess.DEVNULL).stdout \
        if shutil.which(args.windres) else False
    for tool in ("strace", args.windres, "clang" if llvm else "x86_64-w64-mingw32-gcc"):
        if not shutil.which(tool):
            print(tool + " is not installed")
            return 77
    with open(os.path.join(args.source_dir, "examples", "hello", "hello.ico"), "rb") as f:
        icon = f.read()
    if args.keep:
        args.keep = os.path.abspath(args.keep)
        os.makedirs(args.keep, exist_ok=True)

    with tempfile.TemporaryDirectory() as scratch:
        tools = os.path.join(scratch, "tools")
        os.mkdir(tools)
        for name in ("rcl", DRIVER):
            shutil.copy2(args.adapter, os.path.join(tools, name))
        run = Run(args, tools, icon)
        run.llvm = llvm
        run.scratch = scratch
        numbers = [args.case] if args.case is not None else list(range(args.cases))
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            outcomes = list(pool.map(run.one, numbers))

    differed = compared = 0
    skipped = {"rcl": [], "driver": []}
    for number, outcome in zip(numbers, outcomes):
        for line in outcome["report"]:
            print(line)
        if outcome["report"]:
            print()
        differed += outcome["differed"] > 0
        compared += outcome["compared"]
        for form in outcome["skipped"]:
            skipped[form].append(number)
    for form, numbers_skipped in skipped.items():
        if numbers_skipped:
            print("%s form refused by windres, skipped: %d (cases %s)" % (
                form, len(numbers_skipped), " ".join(map(str, numbers_skipped))))
    print("seed %d: %d cases, %d compiles compared, %d cases differed" % (
        args.seed, len(numbers), compared, differed))
    if compared < len(numbers):
        # Most cases refused would leave the test asserting next to nothing.
        print("FAIL: windres refused more than half of the compiles")
        return 1
    return 1 if differed else 0


if __name__ == "__main__":
    sys.exit(main())
