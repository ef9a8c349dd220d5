#!/usr/bin/env python3
"""Writing and reading the settings file and a generated document of about
1 MB: the program's dictionary-XML converter (bench/settings_bench), Python's
plistlib and libplist's plistutil on the same files, in one run. Prints the
median of each and the ratios (peer time / program time: above 1 means the
program is faster).

Usage: settings_compare.py BUILD_DIR
"""
import json
import os
import plistlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
bench = os.path.join(build, "bench", "settings_bench")
plistutil = shutil.which("plistutil")


def median_seconds(fn, repeat):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def atomic_dump(value, path):
    """plistlib doing what the program does when it saves: a temporary file
    beside the target, flushed to disk, renamed over it, the folder flushed."""
    temp = path + ".tmp"
    with open(temp, "wb") as f:
        plistlib.dump(value, f)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temp, path)
    d = os.open(os.path.dirname(path), os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(d)
    finally:
        os.close(d)


def load(path):
    with open(path, "rb") as f:
        return plistlib.load(f)


def program_medians(work):
    env = dict(os.environ, VANU_BENCH_DIR=work)
    out = subprocess.run(
        [bench, "--benchmark_repetitions=9", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json", "--benchmark_min_time=0.1"],
        env=env, check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            medians[b["run_name"]] = b["real_time"] * scale
    return medians


def fmt(seconds):
    if seconds is None:
        return "-"
    if seconds < 1e-3:
        return "%.1f us" % (seconds * 1e6)
    return "%.2f ms" % (seconds * 1e3)


def ratio(peer, ours):
    return "-" if peer is None or not ours else "%.2fx" % (peer / ours)


def main():
    if not os.access(bench, os.X_OK):
        sys.exit("no %s: build first" % bench)
    with tempfile.TemporaryDirectory() as work:
        ours = program_medians(work)
        doc_path = os.path.join(work, "doc.plist")
        settings_path = os.path.join(work, "config", "vesparin", "Vanu", "Vanu.plist")
        doc = load(doc_path)
        settings = load(settings_path)
        out = os.path.join(work, "py.plist")
        sizes = (os.path.getsize(doc_path), len(doc), os.path.getsize(settings_path))

        rows = [
            ("settings file: write (flushed)", ours["BM_SettingsFile_Write"],
             median_seconds(lambda: atomic_dump(settings, out), 200), None),
            ("settings file: read", ours["BM_SettingsFile_Read"],
             median_seconds(lambda: load(settings_path), 500), None),
            ("1 MB document: to text", ours["BM_Document_Export"],
             median_seconds(lambda: plistlib.dumps(doc), 9), None),
            ("1 MB document: save (flushed)", ours["BM_Document_Save"],
             median_seconds(lambda: atomic_dump(doc, out), 9), None),
            ("1 MB document: read", ours["BM_Document_Load"],
             median_seconds(lambda: load(doc_path), 9), None),
        ]

        baseline = None
        if plistutil:
            def util(src, fmt_, dst):
                subprocess.run([plistutil, "-i", src, "-o", dst, "-f", fmt_], check=True)
            tiny_bin = os.path.join(work, "tiny.bin")
            util(settings_path, "bin", tiny_bin)
            baseline = median_seconds(lambda: util(tiny_bin, "bin", os.devnull), 21)
            doc_bin = os.path.join(work, "doc.bin")
            util(doc_path, "bin", doc_bin)
            settings_bin = os.path.join(work, "settings.bin")
            util(settings_path, "bin", settings_bin)
            xml_out = os.path.join(work, "util.plist")
            # Writing XML: from the binary form; reading XML: into the binary form.
            util_times = {
                0: median_seconds(lambda: util(settings_bin, "xml", xml_out), 21),
                1: median_seconds(lambda: util(settings_path, "bin", os.devnull), 21),
                3: median_seconds(lambda: util(doc_bin, "xml", xml_out), 9),
                4: median_seconds(lambda: util(doc_path, "bin", os.devnull), 9),
            }
            rows = [(n, o, p, util_times.get(i)) for i, (n, o, p, _) in enumerate(rows)]

    print("document: %d bytes, %d entries; settings file: %d bytes" % sizes)
    head = "%-32s %12s %12s %9s %12s %9s" % ("median", "XMLDictionary", "plistlib", "ratio",
                                             "plistutil", "ratio")
    print(head)
    print("-" * len(head))
    for name, o, p, u in rows:
        print("%-32s %12s %12s %9s %12s %9s" % (name, fmt(o), fmt(p), ratio(p, o), fmt(u),
                                                 ratio(u, o)))
    if baseline is not None:
        print("plistutil runs as a process per call: starting it on a tiny file takes %s, "
              "included in its times." % fmt(baseline))
    print("ratio = peer time / XMLDictionary time (above 1: XMLDictionary is faster)")


if __name__ == "__main__":
    main()
