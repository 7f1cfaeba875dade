#!/usr/bin/env python3
"""Name shapes and interrupts that once parted the record from what windres
read, each compiled through the adapter with real windres: the record must
list what windres alone opens (the oracle of differential_test.py), a script
written on Windows must compile, and an interrupt must end the adapter, and
resweld above it, by its signal, with no scratch file left and nothing it
started still running.

Usage: reproduction_test.py ADAPTER RESWELD SOURCE_DIR
Exit status: 0 when all hold, 1 when one did not, 77 when windres, its gcc
or strace is missing.
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import differential_test as oracle  # noqa: E402

failed = False


def fail(message):
    global failed
    failed = True
    print("FAIL: " + message)


class Fixed:
    """A case of the oracle's, written out by hand."""

    def __init__(self, script, files, include_dirs=(), defines=()):
        self.rng = random.Random(0)
        self.script = script
        self.files = {name: text.encode() if isinstance(text, str) else text
                      for name, text in files.items()}
        self.include_dirs = list(include_dirs)
        self.defines = list(defines)


def name_shapes(icon):
    return {
        "a $ in a header's name": Fixed("app.rc", {
            "app.rc": '#include "cfg$1.h"\n1 RCDATA "a.bin"\n',
            "cfg$1.h": "#define CFG 1\n", "a.bin": "a\n"}),
        "a $ in the script's folder": Fixed("dev$/app.rc", {
            "dev$/app.rc": '#include "ids.h"\n1 RCDATA "data.bin"\n',
            "dev$/ids.h": "#define IDS 1\n", "dev$/data.bin": "d\n"}),
        "a backslash before a blank in a header's name": Fixed("app.rc", {
            "app.rc": '#include "a\\ b.h"\n1 RCDATA "x.bin"\n',
            "a\\ b.h": "#define AB 1\n", "x.bin": "x\n"}),
        "a # in a data file's name": Fixed("app.rc", {
            "app.rc": '1 RCDATA "x#y.bin"\n2 RCDATA "z.bin"\n', "x#y.bin": "x\n", "z.bin": "z\n"}),
        "a folder lin\\#ux, of a header and of a data file": Fixed("app.rc", {
            "app.rc": '#include "lin\\#ux/ids.h"\n1 RCDATA "lin\\\\#ux/app.bin"\n',
            "lin\\#ux/ids.h": "#define IDS 1\n", "lin\\#ux/app.bin": "a\n"}),
        "a script in a folder #res": Fixed("#res/app.rc", {
            "#res/app.rc": '1 ICON "app.ico"\n', "#res/app.ico": icon}),
        "adjacent strings, one from a macro": Fixed("app.rc", {
            "app.rc": '#define RESDIR "res/"\n1 RCDATA RESDIR "app.bin"\n2 RCDATA "b.bin"\n',
            "res/app.bin": "a\n", "b.bin": "b\n"}),
        "escapes windres decodes": Fixed("app.rc", {
            "app.rc": '1 RCDATA "\\x61pp.bin"\n2 RCDATA "\\142.bin"\n',
            "app.bin": "a\n", "b.bin": "b\n"}),
        "a -D value that windres's shell unquotes": Fixed("app.rc", {
            "app.rc": "#ifdef DATAFILE\n1 RCDATA DATAFILE\n#endif\n2 RCDATA \"b.bin\"\n",
            "b.bin": "b\n",
            "app.bin": "a\n", "obj/other.bin": "o\n"},
            defines=['-DDATAFILE=\\"app.bin\\"']),
    }


def check_name_shapes(run, icon):
    for number, (what, case) in enumerate(name_shapes(icon).items()):
        outcome = run.compare(case, "shape-%d" % number)
        if outcome["skipped"]:
            fail("%s: windres alone refused the %s form" % (what, " and ".join(outcome["skipped"])))
        if outcome["differed"]:
            fail(what)
            for line in oracle.describe(case) + outcome["report"]:
                print(line)
        elif not outcome["skipped"]:
            print("%s: the record lists what windres opened" % what)


def windows_written(run, root, icon):
    """A script written on Windows names its files with backslashes, which
    windres alone cannot open on Linux: the adapter hands it the file."""
    os.makedirs(os.path.join(root, "src"))
    os.makedirs(os.path.join(root, "resources"))
    with open(os.path.join(root, "src", "app.rc"), "w") as f:
        f.write('1 ICON "..\\\\resources\\\\app.ico"\n')
    with open(os.path.join(root, "resources", "app.ico"), "wb") as f:
        f.write(icon)
    env = run.env()
    alone = subprocess.run([oracle.WINDRES, "-i", "src/app.rc", "-o", "alone.rbj"], cwd=root,
                           env=env, capture_output=True)
    if alone.returncode == 0:
        fail("windres alone opened ..\\resources\\app.ico: this case shows nothing")
    done = subprocess.run(["rcl", "-i", "src/app.rc", "-o", "app.rbj"], cwd=root, env=env,
                          capture_output=True, text=True)
    if done.returncode != 0:
        fail("a Windows-written script does not compile: " + done.stderr)
        return
    names, notes = oracle.listed(os.path.join(root, "app.rbj.d"), "app.rbj", root)
    want = {os.path.realpath(os.path.join(root, n)) for n in ("src/app.rc", "resources/app.ico")}
    if names != want or notes:
        fail("the Windows-written script's record: %r %r" % (sorted(names), notes))
    back = subprocess.run([oracle.WINDRES, "-J", "coff", "-i", "app.rbj", "-O", "rc"], cwd=root, env=env,
                          capture_output=True, text=True)
    if "ICON" not in back.stdout:
        fail("the object of the Windows-written script holds no icon: " + back.stdout)
    else:
        print("a Windows-written script compiles, its icon in the object and the record")


def record_fields(text, target="o.rbj"):
    """The record's script, and its output entry's size, last-write time and
    file (device and inode), when the text is a whole record of one script
    as the adapter writes it; else None."""
    lines = text.split("\n")
    if len(lines) < 5 or lines[-1] != "" or lines[1] != "# resweld compile record 2":
        return None
    script = lines[2].split(" ")
    output = lines[3].split(" ")
    if script[:2] != ["#", "script"] or len(script) != 3 or output[:2] != ["#", "output"] \
            or len(output) != 9 or not lines[0].startswith(target + ": " + script[2] + " "):
        return None
    for line in lines[4:-1]:
        if not (line.startswith("# input ") and len(line.split(" ")) == 9 or
                line.startswith(("# passed-over /", "# listing /"))):
            return None
    return script[2], int(output[3]), int(output[4]), (int(output[6]), int(output[7]))


def check_directories_that_refuse(run, root):
    """As a user other than the old output's owner: a sticky world-writable
    directory with another user's old output (mode 666), whose record is
    another user's too or missing, and a directory the user may not write
    whose output and record are files the user may write. windres alone
    writes the output and ends with 0; the adapter too, with the bytes windres
    writes, and a record that describes the object in place."""
    if os.geteuid() != 0:
        print("the directories that refuse: skipped, not run as root (another user needed)")
        return
    env = run.env()
    with open(os.path.join(root, "app.rc"), "w") as f:
        f.write('1 RCDATA "a.bin"\n')
    with open(os.path.join(root, "a.bin"), "w") as f:
        f.write("a" * 100 + "\n")
    subprocess.run(["rcl", "-i", "app.rc", "-o", "want.rbj"], cwd=root, env=env, check=True)
    with open(os.path.join(root, "want.rbj"), "rb") as f:
        want = f.read()
    as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
    # Every directory up to here open to the other user.
    at = root
    while at != "/":
        os.chmod(at, os.stat(at).st_mode | 0o755)
        at = os.path.dirname(at)
    cases = [("a sticky directory, the old record another user's too", 0o1777, True),
             ("a sticky directory, no record yet", 0o1777, False),
             ("a directory the user may not write", 0o755, True)]
    for number, (what, mode, old_record) in enumerate(cases):
        out = os.path.join(root, "out-%d" % number)
        os.mkdir(out)
        for name in ("o.rbj",) + (("o.rbj.d",) if old_record else ()):
            with open(os.path.join(out, name), "w") as f:
                f.write("old\n")
            os.chmod(os.path.join(out, name), 0o666)
        os.chmod(out, mode)
        script = os.path.join(root, "app.rc")
        alone = subprocess.run(as_nobody + [oracle.WINDRES, "-i", script, "-o", "o.rbj"], cwd=out,
                               env=env, capture_output=True, text=True)
        if alone.returncode != 0:
            fail("%s: windres alone ends with %d: %s" % (what, alone.returncode, alone.stderr))
            continue
        with open(os.path.join(out, "o.rbj"), "w") as f:
            f.write("old\n")
        done = subprocess.run(as_nobody + ["rcl", "-i", script, "-o", "o.rbj"], cwd=out, env=env,
                              capture_output=True, text=True)
        with open(os.path.join(out, "o.rbj"), "rb") as f:
            made = f.read()
        fields = None
        if os.path.exists(os.path.join(out, "o.rbj.d")):
            with open(os.path.join(out, "o.rbj.d")) as f:
                fields = record_fields(f.read())
        state = os.stat(os.path.join(out, "o.rbj"))
        left = [n for n in os.listdir(out) if ".resweld-" in n]
        if done.returncode != 0 or made != want or left:
            fail("%s: status %d, the object %s, left %r: %s" % (
                what, done.returncode, "as windres writes it" if made == want else "another",
                left, done.stderr.strip()))
        elif fields is None or fields[1:] != (state.st_size, state.st_mtime_ns,
                                                 (state.st_dev, state.st_ino)):
            fail("%s: the record does not describe the object: %r" % (what, fields))
        else:
            print("%s: ends with 0, the object windres writes, and its record" % what)


def check_dangling_link(run, root):
    """A dangling symbolic link as the output: windres alone writes through it,
    and so does the adapter, the object put in place whole in the directory of
    the link's target, the link still a link, the record describing it."""
    env = run.env()
    os.mkdir(os.path.join(root, "out"))
    with open(os.path.join(root, "app.rc"), "w") as f:
        f.write('1 RCDATA "a.bin"\n')
    with open(os.path.join(root, "a.bin"), "w") as f:
        f.write("a\n")
    subprocess.run([oracle.WINDRES, "-i", "app.rc", "-o", "want.rbj"], cwd=root, env=env,
                   check=True)
    with open(os.path.join(root, "want.rbj"), "rb") as f:
        want = f.read()
    os.symlink("out/real.rbj", os.path.join(root, "app.rbj"))
    done = subprocess.run(["rcl", "-i", "app.rc", "-o", "app.rbj"], cwd=root, env=env,
                          capture_output=True, text=True)
    real = os.path.join(root, "out", "real.rbj")
    made = open(real, "rb").read() if os.path.exists(real) else None
    fields = None
    if os.path.exists(os.path.join(root, "app.rbj.d")):
        with open(os.path.join(root, "app.rbj.d")) as f:
            fields = record_fields(f.read(), "app.rbj")
    state = os.stat(real) if made is not None else None
    left = [n for d in (root, os.path.join(root, "out")) for n in os.listdir(d) if ".resweld-" in n]
    if done.returncode != 0 or not os.path.islink(os.path.join(root, "app.rbj")) or made != want \
            or left or fields is None or \
            fields[1:] != (state.st_size, state.st_mtime_ns, (state.st_dev, state.st_ino)):
        fail("a dangling link as the output: status %d, a link %r, its target %s, left %r, "
             "record %r: %s" % (done.returncode, os.path.islink(os.path.join(root, "app.rbj")),
                                "written" if made == want else "not written", left, fields,
                                done.stderr.strip()))
    else:
        print("a dangling link as the output: still a link, its target the object, recorded")


def check_compiles_at_once(run, root, rounds=100):
    """Twelve rcl at once into one output, six from each of two scripts, again
    and again: after each round the record is whole and is that of the object
    beside it (its script's bytes, the very file it describes)."""
    env = run.env()
    scripts = {}
    for name in ("a", "b"):
        with open(os.path.join(root, name + ".rc"), "w") as f:
            f.write('1 RCDATA "%s.bin"\n' % name)
        with open(os.path.join(root, name + ".bin"), "w") as f:
            f.write(name * 4000 + "\n")
        subprocess.run(["rcl", "-i", name + ".rc", "-o", name + ".rbj"], cwd=root, env=env,
                       check=True)
        with open(os.path.join(root, name + ".rbj"), "rb") as f:
            scripts[os.path.join(root, name + ".rc")] = f.read()
    damaged = other = failures = 0
    for _ in range(rounds):
        compiles = [subprocess.Popen(["rcl", "-i", name + ".rc", "-o", "o.rbj"], cwd=root, env=env,
                                     stderr=subprocess.PIPE)
                    for name in ("a", "b") * 6]
        for compile in compiles:
            _, err = compile.communicate()
            if compile.returncode != 0:
                failures += 1
                print("a compile of the twelve failed: " + err.decode(errors="replace").strip())
        with open(os.path.join(root, "o.rbj.d")) as f:
            fields = record_fields(f.read())
        with open(os.path.join(root, "o.rbj"), "rb") as f:
            made = f.read()
        state = os.stat(os.path.join(root, "o.rbj"))
        if fields is None:
            damaged += 1
        elif scripts.get(fields[0]) != made or fields[1:] != (
                state.st_size, state.st_mtime_ns, (state.st_dev, state.st_ino)):
            other += 1
    left = [n for n in os.listdir(root) if ".resweld-" in n]
    print("%d rounds of twelve compiles at once: %d damaged, %d that describe another object, "
          "%d failed" % (rounds, damaged, other, failures))
    if damaged or other or failures or left:
        fail("compiles at once into one output: %d damaged, %d of another object, %d failed, "
             "left %r" % (damaged, other, failures, left))


def check_windres_answers(run, root):
    """Help, version and a line that names no output file, each as windres
    alone answers it: the same status and text, and for the version the
    adapter's own line first."""
    env = run.env()
    with open(os.path.join(root, "app.rc"), "w") as f:
        f.write('1 RCDATA { "x" }\n')
    version = subprocess.run([oracle.DRIVER, "--version"], env=env, capture_output=True,
                             text=True).stdout.split("\n")[0] + "\n"
    for line, own_line in ((["--help"], False), (["-h"], False), (["-V"], True),
                           (["--vers"], True), (["--version"], True), (["-i", "app.rc"], False),
                           (["--nologo", "app.rc", "app.o"], False)):
        alone = subprocess.run([oracle.WINDRES] + line, cwd=root, env=env, capture_output=True,
                               text=True)
        ours = subprocess.run([oracle.DRIVER] + line, cwd=root, env=env, capture_output=True,
                              text=True)
        want = (version if own_line else "") + alone.stdout
        what = " ".join(line)
        if (ours.returncode, ours.stdout) != (alone.returncode, want) or \
                ours.stderr.replace(oracle.DRIVER, oracle.WINDRES) != alone.stderr:
            fail("%s: status %d, not %d; %r %r against %r %r" % (
                what, ours.returncode, alone.returncode, ours.stdout[:200], ours.stderr[:200],
                want[:200], alone.stderr[:200]))
        else:
            print("%s: answered as windres answers it (status %d)" % (what, alone.returncode))


def make_sees(root, makefile_rules, target, icon_date):
    """Whether GNU make, reading the rules, finds `target` out of date once the
    icon is dated `icon_date` (the target is dated 2021, the script 2020)."""
    with open(os.path.join(root, "Makefile"), "w") as f:
        f.write(makefile_rules + "%s:\n\t@:\n" % target.replace(" ", "\\ ").replace("$", "$$")
                .replace("#", "\\#"))
    os.utime(os.path.join(root, "app.rc"), (1577836800, 1577836800))
    os.utime(os.path.join(root, "app.ico"), (icon_date, icon_date))
    return subprocess.run(["make", "-q", "-f", "Makefile"], cwd=root,
                          capture_output=True).returncode == 1


def check_rule_targets(run, root, icon):
    """The targets of a dependency file asked of the preprocessor, as gcc
    writes them (-MQ quoted for make, -MT as it stands), and the record's
    own target, escaped: make reads each back as the output, so that an icon
    change makes it due. A name no rule can hold is said to be the output's."""
    env = run.env()
    with open(os.path.join(root, "app.rc"), "w") as f:
        f.write('1 ICON "app.ico"\n')
    with open(os.path.join(root, "app.ico"), "wb") as f:
        f.write(icon)
    gcc = subprocess.run(["x86_64-w64-mingw32-gcc", "-E", "-MD", "-MQ", "my $app#1.o", "-MT",
                          "plain x", "-MF", "gcc.d", "-xc", "/dev/null", "-o", "/dev/null"],
                         cwd=root, capture_output=True)
    with open(os.path.join(root, "gcc.d")) as f:
        want = f.read().split(": ")[0]
    done = subprocess.run([oracle.DRIVER, "--preprocessor-arg=-MD", "--preprocessor-arg=-MQ",
                           "--preprocessor-arg=my $app#1.o", "--preprocessor-arg=-MTplain x",
                           "--preprocessor-arg=-MFdep.d", "-i", "app.rc", "-o", "my $app#1.o"],
                          cwd=root, env=env, capture_output=True, text=True)
    got = None
    if os.path.exists(os.path.join(root, "dep.d")):
        with open(os.path.join(root, "dep.d")) as f:
            got = f.read().split(": ")[0]
    if gcc.returncode != 0 or done.returncode != 0 or got != want:
        fail("-MQ and -MT: the targets %r, gcc writes %r (%s)" % (got, want, done.stderr.strip()))
    else:
        print("-MQ and -MT: the depfile's targets as gcc writes them")
    made = [("the -MQ depfile", [oracle.DRIVER, "--preprocessor-arg=-MMD",
                                 "--preprocessor-arg=-MQmy $app.o", "--preprocessor-arg=-MFq.d",
                                 "-i", "app.rc", "-o", "my $app.o"], "q.d", "my $app.o"),
            ("the record of an output with a blank and a $",
             ["rcl", "-i", "app.rc", "-o", "my $app.rbj"], "my $app.rbj.d", "my $app.rbj"),
            ("the record of an output with a #", ["rcl", "-i", "app.rc", "-o", "a#b.rbj"],
             "a#b.rbj.d", "a#b.rbj")]
    for what, command, record, target in made:
        done = subprocess.run(command, cwd=root, env=env, capture_output=True, text=True)
        if done.returncode != 0 or done.stderr or not os.path.exists(os.path.join(root, record)):
            fail("%s: status %d, %s" % (what, done.returncode, done.stderr.strip()))
            continue
        os.utime(os.path.join(root, target), (1609459200, 1609459200))
        with open(os.path.join(root, record)) as f:
            rules = "include %s\n" % record.replace(" ", "\\ ").replace("$", "$$").replace(
                "#", "\\#")
            head = f.readline()
        if make_sees(root, rules, target, 1577836800) or not make_sees(root, rules, target,
                                                                       1640995200):
            fail("%s: make does not read %s as its target: %r" % (what, target, head))
        else:
            print("%s: make reads the target back, and an icon change makes it due" % what)
    done = subprocess.run(["rcl", "-i", "app.rc", "-o", "a\nb.rbj"], cwd=root, env=env,
                          capture_output=True, text=True)
    if done.returncode != 0 or "the output's name" not in done.stderr or \
            "holds a line break" not in done.stderr:
        fail("an output whose name no record can hold: status %d, %r" % (
            done.returncode, done.stderr))
    else:
        print("an output whose name no record can hold: " + done.stderr.strip())


def live_processes(session):
    """Processes of the session that are still running (not zombies)."""
    live = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session and fields[0] != "Z":
            live.append(pid)
    return live


def interrupted(command, cwd, env, sig, to_group, run):
    """Runs `command` in a session of its own with the interrupts at their
    default action, and sends `sig` while its `run`-th preprocessor run goes
    on (to the whole process group, as a terminal does, or to the command
    alone). Its wait status, what is still running in the session after it
    ended, and its standard error; no status when that run never came."""
    child = subprocess.Popen(command, cwd=cwd, env=env, start_new_session=True,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             preexec_fn=lambda: [signal.signal(s, signal.SIG_DFL)
                                                 for s in (signal.SIGINT, signal.SIGQUIT)])
    ready = os.path.join(cwd, "preprocessing-%d" % run)
    while not os.path.exists(ready) and child.poll() is None:
        time.sleep(0.02)
    if child.poll() is not None:
        child.communicate()
        return None, [], ""
    if to_group:
        os.killpg(child.pid, sig)
    else:
        os.kill(child.pid, sig)
    _, err = child.communicate(timeout=60)
    return child.returncode, live_processes(child.pid), err.decode(errors="replace")


def check_interrupt_in_the_compiler(run, root):
    """SIGTERM to the adapter alone while cc1 runs under it (a header that
    takes cc1 a while): the adapter ends by the signal only once windres, the
    preprocessor's stand-in, gcc and cc1 have ended, with no scratch file left
    and the old object and record as they were."""
    with open(os.path.join(root, "big.h"), "w") as f:
        for i in range(300000):
            f.write("#define MACRO_%d (%d + 1)\n" % (i, i))
    with open(os.path.join(root, "app.rc"), "w") as f:
        f.write('#include "big.h"\n1 RCDATA "a.bin"\n')
    with open(os.path.join(root, "a.bin"), "w") as f:
        f.write("a\n")
    env = run.env()
    commands = {
        "rcl": (["rcl", "-i", "app.rc", "-o", "app.rbj"], "app.rbj", "app.rbj.d"),
        "the driver with -MD": ([oracle.DRIVER, "--preprocessor-arg=-MD",
                                 "--preprocessor-arg=-MFapp.o.d", "-i", "app.rc", "-o", "app.o"],
                                "app.o", "app.o.d"),
    }
    for what, (command, output, record) in commands.items():
        for name in (output, record):
            with open(os.path.join(root, name), "w") as f:
                f.write("old\n")
        child = subprocess.Popen(command, cwd=root, env=env, start_new_session=True,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seen = False
        while not seen and child.poll() is None:
            for pid in live_processes(child.pid):
                try:
                    with open("/proc/%s/comm" % pid) as f:
                        seen = seen or f.read().strip() == "cc1"
                except OSError:
                    pass
        if not seen:
            child.communicate()
            fail("%s: the compile ended before cc1 was seen" % what)
            continue
        os.kill(child.pid, signal.SIGTERM)
        _, err = child.communicate(timeout=60)
        live = live_processes(child.pid)
        left = [n for n in os.listdir(root) if ".resweld-" in n]
        kept = all(open(os.path.join(root, n)).read() == "old\n" for n in (output, record))
        if child.returncode != -signal.SIGTERM or live or left or not kept:
            fail("%s, SIGTERM while cc1 runs: status %r, running %r, left %r, old pair kept %r: %s"
                 % (what, child.returncode, live, left, kept, err.decode(errors="replace")))
        else:
            print("%s, SIGTERM while cc1 runs: ended by it once its whole compile had, "
                  "nothing left" % what)
        for pid in live:
            os.kill(int(pid), signal.SIGKILL)


def check_interrupts(run, root, resweld):
    """Ctrl-C (SIGINT and SIGQUIT to the process group) and SIGTERM or SIGHUP
    to the program alone, while the preprocessor runs, through the adapter and
    through resweld. Each preprocessor run takes a second; a compile that runs
    the preprocessor again after windres is interrupted in that run too."""
    slow = os.path.join(root, "slow")
    os.makedirs(slow)
    real_gcc = shutil.which("x86_64-w64-mingw32-gcc")
    with open(os.path.join(slow, "x86_64-w64-mingw32-gcc"), "w") as f:
        f.write('#!/bin/sh\nn=$(($(cat runs 2>/dev/null || echo 0) + 1))\necho $n > runs\n'
                ': > preprocessing-$n\nsleep 1\nexec %s "$@"\n' % real_gcc)
    os.chmod(os.path.join(slow, "x86_64-w64-mingw32-gcc"), 0o755)
    env = run.env()
    env["PATH"] = slow + os.pathsep + env["PATH"]
    with open(os.path.join(root, "hello.rc"), "w") as f:
        f.write('1 RCDATA "a.bin"\n')
    with open(os.path.join(root, "a.bin"), "w") as f:
        f.write("a\n")
    with open(os.path.join(root, "hello.ali"), "w") as f:
        f.write('V "GNAT Lib v12"\nU hello%b\thello.adb\n')
    commands = {
        "rcl": ["rcl", "-i", "hello.rc", "-o", "hello.rbj"],
        "the driver": [oracle.DRIVER, "--depfile=hello.d", "-i", "hello.rc", "-o", "hello.o"],
        "resweld": [resweld, "hello.ali"],
    }
    interrupts = [(signal.SIGINT, True, 1), (signal.SIGQUIT, True, 1), (signal.SIGTERM, False, 1),
                  (signal.SIGHUP, False, 1), (signal.SIGINT, True, 2), (signal.SIGTERM, False, 2)]
    for what, command in commands.items():
        for sig, to_group, number in interrupts:
            with open(os.path.join(root, "b~hello.adb"), "w") as f:
                f.write("   --   hello.rc\n")
            for entry in os.listdir(root):
                if entry.startswith(("preprocessing-", "runs", "hello.rbj", "hello.o", "hello.d")):
                    os.remove(os.path.join(root, entry))
            label = "%s, %s%s in preprocessor run %d" % (
                what, signal.Signals(sig).name, " to the group" if to_group else "", number)
            status, live, err = interrupted(command, root, env, sig, to_group, number)
            left = [n for n in os.listdir(root) if ".resweld-" in n]
            if status is None:
                print("%s: no such run" % label)
            elif status != -sig:
                fail("%s: status %r, not the end by the signal: %s" % (label, status, err.strip()))
            elif left:
                fail("%s: scratch files left: %s" % (label, " ".join(left)))
            elif live:
                fail("%s: still running after it ended: %s" % (label, " ".join(live)))
            else:
                print("%s: ended by the signal, nothing left" % label)
            for pid in live:
                os.kill(int(pid), signal.SIGKILL)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    adapter, resweld, source_dir = sys.argv[1:]
    for tool in ("strace", oracle.WINDRES, "x86_64-w64-mingw32-gcc"):
        if not shutil.which(tool):
            print(tool + " is not installed")
            return 77
    with open(os.path.join(source_dir, "examples", "hello", "hello.ico"), "rb") as f:
        icon = f.read()
    with tempfile.TemporaryDirectory() as scratch:
        tools = os.path.join(scratch, "tools")
        os.mkdir(tools)
        for name in ("rcl", oracle.DRIVER):
            shutil.copy2(adapter, os.path.join(tools, name))

        class Args:
            keep = None
            show = False
        run = oracle.Run(Args, tools, icon)
        run.scratch = scratch
        check_name_shapes(run, icon)
        os.mkdir(os.path.join(scratch, "windows"))
        windows_written(run, os.path.join(scratch, "windows"), icon)
        os.mkdir(os.path.join(scratch, "targets"))
        check_rule_targets(run, os.path.join(scratch, "targets"), icon)
        os.mkdir(os.path.join(scratch, "answers"))
        check_windres_answers(run, os.path.join(scratch, "answers"))
        os.mkdir(os.path.join(scratch, "refusing"))
        check_directories_that_refuse(run, os.path.join(scratch, "refusing"))
        os.mkdir(os.path.join(scratch, "dangling"))
        check_dangling_link(run, os.path.join(scratch, "dangling"))
        os.mkdir(os.path.join(scratch, "at-once"))
        check_compiles_at_once(run, os.path.join(scratch, "at-once"))
        os.mkdir(os.path.join(scratch, "interrupts"))
        check_interrupts(run, os.path.join(scratch, "interrupts"), os.path.abspath(resweld))
        os.mkdir(os.path.join(scratch, "in-the-compiler"))
        check_interrupt_in_the_compiler(run, os.path.join(scratch, "in-the-compiler"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
