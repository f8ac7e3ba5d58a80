#!/usr/bin/env python3
"""Runs commands in interleaved rounds and prints what each run took.

Every round runs every command once, in the order given, and in the reverse
order every other round, so that a drift of the machine (other programs'
work, writeback, the file system's free space) falls on all of them alike.
Before every run PREPARE runs (not timed), after every run CHECK (not timed;
a run whose check fails stops everything). A round unrecorded comes first.

    rounds.py [--rounds N] [--prepare CMD] [--check CMD] [--rss-rounds N] PLAN

PLAN has a command a line, NAME, a tab, the directory to run it in, a tab and
the command: run by /bin/sh -c, or, when it begins with "exec ", split as
the shell would and run without one (words VAR=VALUE first set the
environment), as hyperfine -N runs a command. PREPARE and CHECK are run by
/bin/sh -c with BENCH_TOOL set to the command's name.

Output, a line each: "load VALUE" (the load average over one minute) at the
start of every round, "sample NAME_s SECONDS" for every timed run, and with
--rss-rounds, that many more rounds (the same order, not timed) of every
command under /usr/bin/time, "sample NAME_rss_kb KB" (the largest resident
set of the command and what it ran).
"""

import argparse
import os
import shlex
import subprocess
import sys
import tempfile
import time


def read_plan(path):
    commands = []
    with open(path) as plan:
        for line in plan:
            line = line.rstrip("\n")
            if not line:
                continue
            name, directory, command = line.split("\t", 2)
            commands.append((name, directory, command))
    return commands


def argv_of(command):
    """The program, its arguments and its settings of an "exec " command."""
    words = shlex.split(command[len("exec "):])
    settings = {}
    while words and "=" in words[0] and not words[0].startswith("/"):
        key, value = words.pop(0).split("=", 1)
        settings[key] = value
    return words, settings


def run(name, directory, command, prefix=()):
    """Runs one command; returns its wall time in seconds."""
    env = dict(os.environ)
    if command.startswith("exec "):
        argv, settings = argv_of(command)
        env.update(settings)
    else:
        argv = ["/bin/sh", "-c", command]
    argv = list(prefix) + argv
    null = os.open(os.devnull, os.O_RDWR)
    previous = os.getcwd()
    os.chdir(directory)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, env,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 0),
                                           (os.POSIX_SPAWN_DUP2, null, 1)])
        _, status = os.waitpid(pid, 0)
        seconds = time.perf_counter() - start
    finally:
        os.chdir(previous)
        os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"rounds: {name} failed ({command})")
    return seconds


def hook(command, name):
    if command:
        result = subprocess.run(["/bin/sh", "-c", command], env=dict(os.environ, BENCH_TOOL=name))
        if result.returncode != 0:
            sys.exit(f"rounds: {command} failed after {name}")


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--prepare", default="")
    parser.add_argument("--check", default="")
    parser.add_argument("--rss-rounds", type=int, default=0)
    parser.add_argument("plan")
    options = parser.parse_args()
    commands = read_plan(options.plan)
    if not commands:
        sys.exit("rounds: the plan is empty")
    out = sys.stdout
    # Unrecorded: the first start of each program, caches filled as they
    # will be for the rest.
    for name, directory, command in commands:
        hook(options.prepare, name)
        run(name, directory, command)
        hook(options.check, name)
    for round_number in range(options.rounds):
        print(f"load {load()}", file=out, flush=True)
        order = commands if round_number % 2 == 0 else commands[::-1]
        for name, directory, command in order:
            hook(options.prepare, name)
            seconds = run(name, directory, command)
            hook(options.check, name)
            print(f"sample {name}_s {seconds:.6f}", file=out, flush=True)
    with tempfile.TemporaryDirectory() as scratch:
        report = os.path.join(scratch, "time")
        for round_number in range(options.rss_rounds):
            order = commands if round_number % 2 == 0 else commands[::-1]
            for name, directory, command in order:
                hook(options.prepare, name)
                run(name, directory, command, ("/usr/bin/time", "-f", "%M", "-o", report))
                hook(options.check, name)
                with open(report) as f:
                    kb = f.read().split()[-1]
                print(f"sample {name}_rss_kb {kb}", file=out, flush=True)


if __name__ == "__main__":
    main()
