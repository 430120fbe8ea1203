#!/usr/bin/env python3
"""A quiet boot of Safe against `find` over the same folders, on machines of about 7,000 and
70,000 files.

    python3 bench/boot_speed.py [--build build] [--rounds 7] [--work DIR] [--keep]

Makes, with build/tools/keepora-machine, a Windows 98 machine with 3,500 filler files in the
Windows folder and 3,500 in the System folder (about 7,000 files with C:\\) and one ten times as
large, installs the product on each, saves the current files and answers the first boot's
questions, so that every later boot asks nothing. Two more copies of the small machine hold 600
long names sharing a six-character stem in the Windows folder, and 50,000 extra keys in
Keepora.ini. Then, in rounds, it runs each boot and the reference

    find C WINDOWS SYSTEM -maxdepth 1 -printf '%p,%s\\n'

over the same three host folders, one after the other in the same round, and reports medians:

    boot / find         whole quiet boot over find, at both sizes (wall and CPU time)
    per file            boot time over the files the boot listed, at both sizes, and their ratio
    peak memory         the most resident memory of a boot, at both sizes (GNU time's %M, in
                        runs of their own: a child of this script would count its own memory)
    600 stem names      boot with them / the same boot without them
    50,000 keys         boot with them / the same boot without them

The machines use a virtual clock, so the waits a boot makes cost nothing. Not part of the test
run: the machines take a few minutes to make and the figures depend on the host.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv, stdin=None, out=subprocess.DEVNULL):
    """Runs argv; returns (wall seconds, cpu seconds, peak rss kB, status)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=stdin, stdout=out, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, proc.returncode, err


class Bench:
    def __init__(self, build, work):
        self.tool = os.path.join(build, "tools", "keepora-machine")
        self.safe = os.path.join(build, "Safe", "Safe")
        for program in (self.tool, self.safe):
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--work", help="folder for the machines, kept afterwards; machines made "
                        "there by an earlier run are used again (default: a new temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the machines afterwards")
    parser.add_argument("--small", type=int, default=3500)
    parser.add_argument("--large", type=int, default=35000)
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

        # Each pair compared runs side by side, so that a change of load on the host between them
        # stays small.
        cases = {
            "boot stems": lambda: bench.boot(stems),
            "boot small": lambda: bench.boot(small),
            "find small": lambda: bench.find(small),
            "boot keys": lambda: bench.boot(keys),
            "find large": lambda: bench.find(large),
            "boot large": lambda: bench.boot(large),
        }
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

        print()
        print(f"machines in {work}; medians of {args.rounds} interleaved rounds")
        print(f"{'':28}{'small':>14}{'large':>14}")
        print(f"{'files listed':28}{files['small']:>14,}{files['large']:>14,}")
        print(f"{'find, wall ms':28}{med(wall, 'find small') * 1e3:>14.1f}"
              f"{med(wall, 'find large') * 1e3:>14.1f}")
        print(f"{'boot, wall ms':28}{med(wall, 'boot small') * 1e3:>14.1f}"
              f"{med(wall, 'boot large') * 1e3:>14.1f}")
        print(f"{'boot / find, wall':28}{ratio(wall, 'boot small', 'find small'):>14.2f}"
              f"{ratio(wall, 'boot large', 'find large'):>14.2f}")
        print(f"{'boot / find, cpu':28}{ratio(cpu, 'boot small', 'find small'):>14.2f}"
              f"{ratio(cpu, 'boot large', 'find large'):>14.2f}")
        per_small = med(wall, "boot small") / files["small"] * 1e6
        per_large = med(wall, "boot large") / files["large"] * 1e6
        print(f"{'per file, wall us':28}{per_small:>14.2f}{per_large:>14.2f}")
        print(f"{'peak memory, MB':28}{peak['small'] / 1024:>14.1f}{peak['large'] / 1024:>14.1f}")
        print()
        print(f"per-file cost, large / small:         {per_large / per_small:.2f}")
        print(f"600 stem names / without (small):     {ratio(wall, 'boot stems', 'boot small'):.2f}"
              f"   (cpu {ratio(cpu, 'boot stems', 'boot small'):.2f})")
        print(f"50,000 extra keys / without (small):  {ratio(wall, 'boot keys', 'boot small'):.2f}"
              f"   (cpu {ratio(cpu, 'boot keys', 'boot small'):.2f})")
    finally:
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
