#!/usr/bin/python3
"""Kills the FTP setting store's writer with SIGKILL at random moments while it
saves the FTP sections again and again, and checks after every kill that the
shared setting file reads back whole.

  scripts/ftp_crash_loop.py [--build build] [--rounds 500] [--seed N]

The writer (settings_stress_writer ftp-on) saves the FTP options and three
sites through the same store and lock as KivoFTP, in a private home whose
setting file also holds the browser's sections. After every kill:
  - the file reads back whole: every line has its form, the last line is
    complete, every section is still there;
  - the browser's sections and the three site lines are exactly as before,
    the FTP options too except AntiIdleTime, which the writer counts on and
    which never goes back;
  - a temporary file a write left behind is never the setting file itself;
  - the next start reads the store (the writer ends at once with 3 if not) and
    takes over a lock the killed writer still held.
Prints rounds, the saves done, the kills inside a save (lock still held), the
temporary files left and the time taken. The exit code is the number of faults
found (0: all rounds sound).
"""

import argparse
import glob
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from crash_loop import private_environment

BROWSER_SECTIONS = """[Options]\r
RestoreOpenSites=1\r
SaveOpenLinksOften=1\r
[Settings]\r
FirstRun=0\r
[LastURLs]\r
Seite 1|||=http://127.0.0.1:1/eins\r
Seite 2|||=http://127.0.0.1:1/zwei\r
"""


def read_sections(path):
    """The file as {section: [lines]}; raises on a torn file."""
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("utf-8", errors="strict") if data.startswith(b"\xef\xbb\xbf") else data.decode("latin-1")
    if not text.endswith("\n"):
        raise ValueError("the last line is incomplete (%d bytes)" % len(data))
    sections, current = {}, None
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        if line.startswith("[") and line.rstrip().endswith("]"):
            current = line.strip()[1:-1]
            sections[current] = []
        elif "=" in line and current is not None:
            sections[current].append(line)
        else:
            raise ValueError("line %d has no form: %r" % (number, line[:80]))
    return sections


def anti_idle_time(sections):
    for line in sections.get("FTPOptions", []):
        key, _, value = line.partition("=")
        if key == "AntiIdleTime":
            return int(value)
    raise ValueError("AntiIdleTime is missing")


def without_counter(sections):
    result = dict(sections)
    result["FTPOptions"] = [line for line in sections.get("FTPOptions", []) if not line.startswith("AntiIdleTime=")]
    return result


def lock_holder(path):
    """The process id a lock file names (its first line), 0 without one."""
    try:
        with open(path, "rb") as f:
            return int(f.readline().strip() or 0)
    except (OSError, ValueError):
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--rounds", type=int, default=500)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--min-delay", type=float, default=0.05, help="earliest kill after the start, seconds")
    parser.add_argument("--max-delay", type=float, default=0.4, help="latest kill after the start, seconds")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    writer = os.path.abspath(os.path.join(args.build, "bin", "settings_stress_writer"))
    if not os.path.exists(writer):
        writer = os.path.abspath(os.path.join(args.build, "tests", "browser", "settings_stress_writer"))

    home = tempfile.mkdtemp(prefix="kivo-ftp-crash-")
    env = private_environment(home)
    folder = os.path.join(env["XDG_CONFIG_HOME"], "Larkwood", "KivoBrowser")
    os.makedirs(folder, mode=0o700)
    setting_file = os.path.join(folder, "KivoBrowser.ini")
    with open(setting_file, "w", newline="") as f:
        f.write(BROWSER_SECTIONS)

    # The first complete save is the reference every later state is held to.
    first = subprocess.run([writer, "ftp-on", setting_file, "1"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True)
    if first.returncode != 0:
        print("FAULT: the first save failed (%d): %s" % (first.returncode, first.stderr.strip()), file=sys.stderr)
        shutil.rmtree(home, ignore_errors=True)
        return 1
    reference = read_sections(setting_file)
    stable = without_counter(reference)
    counter = anti_idle_time(reference)
    start_counter = counter

    faults, leftover_files, kills_in_save, round_number, started = [], 0, 0, 0, time.monotonic()
    for round_number in range(1, args.rounds + 1):
        process = subprocess.Popen([writer, "ftp-on", setting_file, "100000000"], env=env, start_new_session=True,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        time.sleep(rng.uniform(args.min_delay, args.max_delay))
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
        _, error = process.communicate()
        if process.returncode != -signal.SIGKILL:
            faults.append("round %d: the writer ended with %d before the kill: %s"
                          % (round_number, process.returncode, error.strip()))

        kills_in_save += lock_holder(setting_file + ".lock") == process.pid
        leftovers = [name for name in glob.glob(setting_file + ".*") if not name.endswith(".lock")]
        leftover_files += len(leftovers)
        for name in leftovers:
            os.remove(name)  # a later start never reads them; the next round starts clean
        try:
            sections = read_sections(setting_file)
            missing = set(reference) - set(sections)
            if missing:
                faults.append("round %d: sections lost: %s" % (round_number, sorted(missing)))
            elif without_counter(sections) != stable:
                changed = sorted(name for name in stable if without_counter(sections).get(name) != stable[name])
                faults.append("round %d: sections changed: %s" % (round_number, changed))
            value = anti_idle_time(sections)
            if value < counter:
                faults.append("round %d: AntiIdleTime went back from %d to %d" % (round_number, counter, value))
            counter = value
        except (OSError, ValueError) as error:
            faults.append("round %d: the setting file does not read back: %s" % (round_number, error))
        if len(faults) > 5:
            break

    shutil.rmtree(home, ignore_errors=True)
    print("ftp crash loop: %d rounds, %d saves, %d kills inside a save, %d temporary files left, %.0f s, seed %d, "
          "%d faults" % (round_number, counter - start_counter, kills_in_save, leftover_files,
                         time.monotonic() - started, seed, len(faults)))
    for fault in faults:
        print("FAULT: " + fault, file=sys.stderr)
    return min(len(faults), 100)


if __name__ == "__main__":
    sys.exit(main())
