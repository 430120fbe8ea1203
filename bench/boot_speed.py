#!/usr/bin/env python3
"""Every command of the product at the speed of the disk: each against its yardstick, run
interleaved on machines of about 7,000 and 70,000 files.

    python3 bench/boot_speed.py [--build build] [--rounds 7] [--work DIR] [--keep]

Makes, with build/tools/keepora-machine, a Windows 98 machine with 3,500 filler files in the
Windows folder and 3,500 in the System folder (about 7,000 files with C:\\) and one ten times as
large, installs the product on each, saves the current files and answers the first boot's
questions, so that every later boot asks nothing. More copies of the small machine hold 600
long names sharing a six-character stem in the Windows folder, 50,000 extra keys in
Keepora.ini, and a SYSTEM.DAT of 5 MB. Then, in rounds, it runs each command and its yardstick
one after the other in the same round, and reports medians of the ratios within a round:

    quiet boot        Safe with no words       find C WINDOWS SYSTEM -maxdepth 1 -printf '%p,%s\\n'
    change report     Safe log                 the same find | sort
    save              keepface save            cp of the six files it copies, then sync of them
    snapshot, reset   keepora-machine ...      cp -a of the machine's drives
    5 MB SYSTEM.DAT   boot with it             the same boot with the stock SYSTEM.DAT
    600 stem names    boot with them           the same boot without them
    50,000 keys       boot with them           the same boot without them

and the peak resident memory of a quiet boot at both sizes and of Safe --version (GNU time's %M,
in runs of their own: a child of this script would count its own memory). Each figure is printed
against its target. The machines use a virtual clock, so the waits a boot makes cost nothing. Not
part of the test run: the machines take a few minutes to make and the figures depend on the host.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv, stdin=None, out=subprocess.DEVNULL):
    """Runs argv; returns (wall seconds, cpu seconds, peak rss kB, status, standard error)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=stdin, stdout=out, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, proc.returncode, err


def pipeline(first, second, out):
    """Runs first | second (no shell); returns what run() returns, CPU time of both."""
    start = time.perf_counter()
    a = subprocess.Popen(first, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    b = subprocess.Popen(second, stdin=a.stdout, stdout=out, stderr=subprocess.DEVNULL)
    a.stdout.close()
    _, status_a, usage_a = os.wait4(a.pid, 0)
    _, status_b, usage_b = os.wait4(b.pid, 0)
    wall = time.perf_counter() - start
    a.returncode, b.returncode = (os.waitstatus_to_exitcode(status_a),
                                  os.waitstatus_to_exitcode(status_b))
    cpu = sum(u.ru_utime + u.ru_stime for u in (usage_a, usage_b))
    return wall, cpu, 0, a.returncode or b.returncode, ""


def sequence(*results):
    """The cost of commands run one after the other."""
    return (sum(r[0] for r in results), sum(r[1] for r in results), 0,
            next((r[3] for r in results if r[3] != 0), 0), "".join(r[4] for r in results))


class Bench:
    def __init__(self, build, work):
        self.tool = os.path.join(build, "tools", "keepora-machine")
        self.safe = os.path.join(build, "Safe", "Safe")
        self.keepface = os.path.join(build, "tools", "keepface")
        for program in (self.tool, self.safe, self.keepface):
            if not os.access(program, os.X_OK):
                sys.exit(f"{program} is missing: build the project first (scripts/build.sh)")
        self.work = work

    def answers(self, name, lines):
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            f.write("".join(line + "\n" for line in lines))
        return path

    def boot(self, machine, answers="/dev/null"):
        return run([self.safe, "--machine", machine, "--ui", "script:" + answers])

    def must(self, what, result):
        if result[3] != 0:
            sys.exit(f"{what} failed (status {result[3]}):\n{result[4]}")

    def make(self, name, files):
        machine = os.path.join(self.work, name)
        if os.path.isdir(machine):  # made by an earlier run in the same --work folder
            return machine
        print(f"making {name} ({files} fillers in each Windows folder)...", flush=True)
        self.must("create", run([self.tool, "create", machine, "--edition", "98", "--files",
                                 str(files), "--waits", "virtual"]))
        self.must("setup", run([self.safe, "--machine", machine, "--ui",
                                "script:" + self.answers("ok", ["OK"]), "setup"]))
        self.must("save", run([self.tool, "save", machine]))
        # A user who turned off the tip of the day and the lock-out notice.
        for key, value in (("Tipson", "0"), ("ShowScreen", "1")):
            self.must("ini", run([self.tool, "ini", machine, "Keepora.ini", "EXTRAS", key, value]))
        self.settle(machine)
        return machine

    def settle(self, machine):
        """Boots until a boot asks nothing, answering each question as a user who declines:
        OK to a notice, No to a question, closing a window."""
        answers = []
        for _ in range(30):
            result = self.boot(machine, self.answers("settle", answers))
            if result[3] == 0:
                if self.boot(machine)[3] == 0:
                    return
                answers = []
                continue
            err = result[4]
            if "no answer left" not in err:
                answers = []
                continue
            if "for the window" in err:
                answers.append("close")
            elif "(YesNo" in err or "(YesNoCancel" in err:
                answers.append("No")
            elif "(OKCancel" in err:
                answers.append("Cancel")
            else:
                answers.append("OK")
        sys.exit(f"the boots of {machine} never came to rest:\n{err}")

    def copy(self, machine, name):
        target = os.path.join(self.work, name)
        # cp keeps the extended attributes that hold the DOS attributes.
        subprocess.run(["cp", "-a", machine, target], check=True)
        return target

    @staticmethod
    def folders(machine):
        c = os.path.join(machine, "drives", "C")
        return [c, os.path.join(c, "WINDOWS"), os.path.join(c, "WINDOWS", "SYSTEM")]

    def listed(self, machine):
        with open(os.path.join(machine, "drives", "C", "Keepora", "Keepora.sys"), "rb") as f:
            return sum(1 for _ in f)

    def peak(self, machine, runs=3):
        """The most resident memory of a boot in kB, measured by GNU time."""
        time_program = shutil.which("time", path="/usr/bin:/bin") or "/usr/bin/time"
        out = os.path.join(self.work, "peak.txt")
        most = 0
        for _ in range(runs):
            self.must("boot under time", run([time_program, "-f", "%M", "-o", out, self.safe,
                                              "--machine", machine, "--ui", "script:/dev/null"]))
            with open(out) as f:
                most = max(most, int(f.read().split()[-1]))
        return most

    def find(self, machine):
        with open(os.path.join(self.work, "find.out"), "wb") as out:
            return run(["find", *self.folders(machine), "-maxdepth", "1", "-printf", "%p,%s\\n"],
                       out=out)

    def find_sort(self, machine):
        with open(os.path.join(self.work, "sort.out"), "wb") as out:
            return pipeline(["find", *self.folders(machine), "-maxdepth", "1", "-printf",
                             "%p,%s\\n"], ["sort"], out)

    def report(self, machine):
        return run([self.safe, "--machine", machine, "--ui", "script:/dev/null", "log"])

    def save(self, machine):
        return run([self.keepface, "save", machine])

    # The six files keepface save copies, as host files.
    SAVED = ("WINDOWS/SYSTEM.DAT", "WINDOWS/USER.DAT", "WINDOWS/SYSTEM.INI", "WINDOWS/WIN.INI",
             "AUTOEXEC.BAT", "CONFIG.SYS")

    def copy_sync(self, machine):
        target = os.path.join(self.work, "copied")
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        c = os.path.join(machine, "drives", "C")
        copied = [os.path.join(target, os.path.basename(f)) for f in self.SAVED]
        # sync of the copies alone (each flushed to disk, as keepface flushes each of its
        # copies): a sync of the whole host would time the other work on it.
        return sequence(run(["cp", *[os.path.join(c, f) for f in self.SAVED], target]),
                        run(["sync", *copied]))

    def snapshot(self, machine, name="taken"):
        # A new snapshot each time: the one of the last round is removed beforehand, untimed, as
        # cp -a's copy is.
        shutil.rmtree(os.path.join(machine, "snapshots", name), ignore_errors=True)
        return run([self.tool, "snapshot", machine, name])

    def reset(self, machine):
        return run([self.tool, "reset", machine, "bench"])

    def copy_all(self, machine):
        target = os.path.join(self.work, "copied-drives")
        shutil.rmtree(target, ignore_errors=True)
        return run(["cp", "-a", os.path.join(machine, "drives"), target])

    def version_peak(self, runs=3):
        time_program = shutil.which("time", path="/usr/bin:/bin") or "/usr/bin/time"
        out = os.path.join(self.work, "peak.txt")
        most = 0
        for _ in range(runs):
            self.must("--version under time", run([time_program, "-f", "%M", "-o", out,
                                                    self.safe, "--version"]))
            with open(out) as f:
                most = max(most, int(f.read().split()[-1]))
        return most


def grow_system_dat(machine, megabytes):
    """Adds keys to the machine's SYSTEM.DAT until it holds about megabytes MB."""
    path = os.path.join(machine, "drives", "C", "WINDOWS", "SYSTEM.DAT")
    with open(path, "ab") as f:
        size = f.tell()
        i = 0
        while size < megabytes * 1024 * 1024:
            block = b"".join(b'\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\Key%06d]\r\n'
                             b'"Value"="A value of the benchmark, key %06d"\r\n' % (n, n)
                             for n in range(i, i + 1000))
            f.write(block)
            size += len(block)
            i += 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--work", help="folder for the machines, kept afterwards; machines made "
                        "there by an earlier run are used again (default: a new temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the machines afterwards")
    parser.add_argument("--small", type=int, default=3500)
    parser.add_argument("--large", type=int, default=35000)
    parser.add_argument("--only", help="run only the cases whose names match this regular "
                        "expression (for example 'save|cp\\+sync'); the figures of the others are "
                        "left out")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="keepora-bench-")
    os.makedirs(work, exist_ok=True)
    try:
        bench = Bench(args.build, work)
        small = bench.make("small", args.small)
        large = bench.make("large", args.large)

        stems = os.path.join(work, "stems")
        keys = os.path.join(work, "keys")
        for made in (stems, keys):
            shutil.rmtree(made, ignore_errors=True)
        stems = bench.copy(small, "stems")
        windows = bench.folders(stems)[1]
        for i in range(600):
            with open(os.path.join(windows, f"Program settings backup {i:04d}.txt"), "wb") as f:
                f.write(b"x" * (100 + i))
        bench.must("boot with 600 stem names", bench.boot(stems))

        keys = bench.copy(small, "keys")
        with open(os.path.join(bench.folders(keys)[1], "Keepora.ini"), "ab") as f:
            f.write(b"\r\n[Bench extra]\r\n")
            f.write(b"".join(b"Key%05d=Value of key %05d\r\n" % (i, i) for i in range(50000)))
        bench.must("boot with 50,000 extra keys", bench.boot(keys))

        bigreg = os.path.join(work, "bigreg")
        shutil.rmtree(bigreg, ignore_errors=True)
        bigreg = bench.copy(small, "bigreg")
        grow_system_dat(bigreg, 5)
        bench.must("save with the large SYSTEM.DAT", bench.save(bigreg))
        bench.settle(bigreg)

        bench.must("snapshot", bench.snapshot(large, "bench"))

        # Each pair compared runs side by side, so that a change of load on the host between them
        # stays small.
        cases = {
            "boot stems": lambda: bench.boot(stems),
            "boot small": lambda: bench.boot(small),
            "find small": lambda: bench.find(small),
            "boot keys": lambda: bench.boot(keys),
            "boot bigreg": lambda: bench.boot(bigreg),
            "find large": lambda: bench.find(large),
            "boot large": lambda: bench.boot(large),
            "report small": lambda: bench.report(small),
            "find|sort small": lambda: bench.find_sort(small),
            "report large": lambda: bench.report(large),
            "find|sort large": lambda: bench.find_sort(large),
            "save small": lambda: bench.save(small),
            "cp+sync small": lambda: bench.copy_sync(small),
            "save large": lambda: bench.save(large),
            "cp+sync large": lambda: bench.copy_sync(large),
            "snapshot large": lambda: bench.snapshot(large),
            "cp -a large": lambda: bench.copy_all(large),
            "reset large": lambda: bench.reset(large),
        }
        if args.only:
            cases = {name: case for name, case in cases.items() if re.search(args.only, name)}
        wall = {name: [] for name in cases}
        cpu = {name: [] for name in cases}
        for r in range(args.rounds):
            print(f"round {r + 1} of {args.rounds}", flush=True)
            for name, case in cases.items():
                result = case()
                bench.must(name, result)
                wall[name].append(result[0])
                cpu[name].append(result[1])

        med = lambda d, name: statistics.median(d[name])
        # Ratios are medians of the ratios within each round, so that the rounds pair up.
        ratio = lambda d, a, b: statistics.median(x / y for x, y in zip(d[a], d[b]))
        files = {"small": bench.listed(small), "large": bench.listed(large)}
        peak = {"small": bench.peak(small), "large": bench.peak(large)}
        version_peak = bench.version_peak()

        print()
        print(f"machines in {work}; medians of {args.rounds} interleaved rounds")
        print(f"{'':28}{'small':>14}{'large':>14}")
        print(f"{'files listed':28}{files['small']:>14,}{files['large']:>14,}")
        for label, name in (("find", "find"), ("boot", "boot"), ("find | sort", "find|sort"),
                            ("change report", "report"), ("cp + sync", "cp+sync"),
                            ("keepface save", "save")):
            if name + " small" not in wall or name + " large" not in wall:
                continue
            print(f"{label + ', wall ms':28}{med(wall, name + ' small') * 1e3:>14.1f}"
                  f"{med(wall, name + ' large') * 1e3:>14.1f}")
        if "boot small" in wall and "boot large" in wall:
            per_small = med(wall, "boot small") / files["small"] * 1e6
            per_large = med(wall, "boot large") / files["large"] * 1e6
            print(f"{'boot per file, wall us':28}{per_small:>14.2f}{per_large:>14.2f}")
        print()

        rows = []

        def figure(what, value, target, unit=""):
            met = value <= target
            rows.append(met)
            print(f"{what:46}{value:>9.2f}{unit:<4} target <= {target:<6}{'met' if met else 'NOT MET'}")

        def pair(what, a, b, target):
            if a not in wall or b not in wall:
                return
            figure(what + ", wall", ratio(wall, a, b), target)
            print(f"{'':46}{ratio(cpu, a, b):>9.2f}    (cpu)")

        pair("quiet boot / find, 7k", "boot small", "find small", 1.5)
        pair("quiet boot / find, 70k", "boot large", "find large", 1.2)
        pair("change report / find | sort, 7k", "report small", "find|sort small", 1.5)
        pair("change report / find | sort, 70k", "report large", "find|sort large", 1.5)
        pair("keepface save / cp + sync, 7k", "save small", "cp+sync small", 1.5)
        pair("keepface save / cp + sync, 70k", "save large", "cp+sync large", 1.5)
        pair("snapshot / cp -a, 70k", "snapshot large", "cp -a large", 1.3)
        pair("reset / cp -a, 70k", "reset large", "cp -a large", 1.3)
        pair("boot with a 5 MB SYSTEM.DAT / stock, 7k", "boot bigreg", "boot small", 1.3)
        pair("600 stem names / without, 7k", "boot stems", "boot small", 1.3)
        pair("50,000 extra keys / without, 7k", "boot keys", "boot small", 1.3)
        figure("peak memory of a quiet boot, 7k", peak["small"] / 1024, 8, " MB")
        figure("peak memory of a quiet boot, 70k", peak["large"] / 1024, 12, " MB")
        print(f"{'peak memory of Safe --version':46}{version_peak / 1024:>9.2f} MB")
        if "boot small" in wall and "boot large" in wall:
            print(f"per-file cost of a boot, large / small:       {per_large / per_small:>9.2f}")
        print()
        print(f"{sum(rows)} of {len(rows)} targets met")
    finally:
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
