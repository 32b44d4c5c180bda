#!/usr/bin/env python3
"""Compiles sources front end only (-fsyntax-only) with a configured build's own commands.

usage: compile_check.py BUILD_DIR JOBS FILE...

Each FILE (relative to the source root, the current folder) is compiled as BUILD_DIR's
compile_commands.json says, without writing an object or a dependency file: what the
compiler rejects before code generation (constant expressions, static_asserts, templates,
warnings taken as errors) fails here as it would fail that build. Files the build does not
compile are skipped. Prints each failure with the compiler's words; exits 1 on any.
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Options that name outputs (with their argument) or ask for one.
WITH_ARG = {"-o", "-MF", "-MT", "-MQ"}
ALONE = {"-c", "-MD", "-MMD"}


def front_end_only(argv):
    out, skip = [], False
    for a in argv:
        if skip:
            skip = False
        elif a in WITH_ARG:
            skip = True
        elif a not in ALONE:
            out.append(a)
    return out + ["-fsyntax-only"]


def main():
    build, jobs, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    wanted = {os.path.realpath(p) for p in files}
    work = []
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if path not in wanted:
            continue
        argv = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        work.append((os.path.relpath(path), e["directory"], front_end_only(argv)))
    if not work:
        print(f"compile check: {build} compiles none of the given files", file=sys.stderr)
        return 1

    def run(item):
        name, cwd, argv = item
        r = subprocess.run(argv, cwd=cwd, capture_output=True, text=True)
        return name, r.returncode, r.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for name, rc, err in pool.map(run, work):
            if rc != 0:
                failed += 1
                print(f"compile check: {name} does not compile:\n{err}", file=sys.stderr)
    print(f"compile check: {len(work)} files, {failed} failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
