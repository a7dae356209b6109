#!/usr/bin/env python3
"""Whole runs of the check and the correction against their floors, as a user meets them.

    bench/floors.py BUILD_DIR THESIS.docx [--runs N] [--core C]

format-checker THESIS -o R.md is timed against read-floor (every XML part inflated and parsed
with empty handlers), headings-fix THESIS COPY against write-floor (the same, and every part
written again at zlib's default level). Each round runs a floor and its program back to back,
pinned to one core, so that the two of a pair meet the same load; each is timed by the
processor time of its whole process, and the ratio is of the medians.
Peak memory is the maximum resident set (GNU time) of each program, beside its budget: four
times the size of the main part, and 10 MiB. The floors are the targets read-floor and
write-floor of the build (target qorv_floors).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import zipfile


def timed(cmd):
    """The processor time (user and system) of the whole process: on a core other work shares,
    the time it waited for the core is no part of what it costs."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise subprocess.CalledProcessError(proc.returncode, cmd)
    return usage.ru_utime + usage.ru_stime


def peak_kib(cmd, tmp):
    log = os.path.join(tmp, "time.txt")
    subprocess.run(["/usr/bin/time", "-v", "-o", log] + cmd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(log, encoding="utf-8") as f:
        for line in f:
            if "Maximum resident set size" in line:
                return int(line.rsplit(":", 1)[1])
    raise RuntimeError("no peak in GNU time's output")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("thesis")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--core", type=int, default=0)
    a = ap.parse_args()
    b = os.path.abspath(a.build)
    for prog in ("format-checker", "headings-fix", "read-floor", "write-floor"):
        if not os.access(os.path.join(b, prog), os.X_OK):
            sys.exit(f"no {prog} in {b}: build the programs and the target qorv_floors first")
    part = zipfile.ZipFile(a.thesis).getinfo("word/document.xml").file_size
    pin = ["taskset", "-c", str(a.core)]
    with tempfile.TemporaryDirectory() as tmp:
        report, copy, floor_copy = (os.path.join(tmp, n) for n in ("R.md", "copy.docx", "floor.docx"))
        pairs = {
            "format-checker": ([os.path.join(b, "read-floor"), a.thesis],
                               [os.path.join(b, "format-checker"), a.thesis, "-o", report]),
            "headings-fix": ([os.path.join(b, "write-floor"), a.thesis, floor_copy],
                             [os.path.join(b, "headings-fix"), a.thesis, copy]),
        }
        budget = (4 * part + 10 * 1024 * 1024) // 1024
        print(f"thesis: {os.path.basename(a.thesis)} (document.xml {part} bytes); "
              f"{a.runs} paired runs on core {a.core}; peak budget {budget} KiB")
        for name, (floor, prog) in pairs.items():
            timed(pin + floor), timed(pin + prog)  # warm the page cache
            ft, pt = [], []
            for _ in range(a.runs):
                ft.append(timed(pin + floor))
                pt.append(timed(pin + prog))
            fm, pm = statistics.median(ft), statistics.median(pt)
            peak = min(peak_kib(prog, tmp) for _ in range(3))
            floor_peak = peak_kib(floor, tmp)
            print(f"{name:15s} {pm * 1000:8.1f} ms  {os.path.basename(floor[0])} {fm * 1000:7.1f} ms  "
                  f"ratio {pm / fm:5.2f}  peak {peak} KiB ({'within' if peak <= budget else 'OVER'} budget; "
                  f"floor {floor_peak} KiB)")


if __name__ == "__main__":
    main()
