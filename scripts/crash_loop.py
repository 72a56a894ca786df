#!/usr/bin/python3
"""Kills KivoBrowser with SIGKILL at random moments while it stores its open
pages, and checks after every kill that nothing of the setting file was lost.

  scripts/crash_loop.py [--build build] [--rounds 500] [--seed N]

The browser runs offscreen in a private home with four saved pages and
"SaveOpenLinksOften": each page moves on to its next address every few
milliseconds, so the open pages are written again and again and many kills hit
a write. After every kill:
  - the setting file reads back whole: every section of the first start is
    still there, every line has its form, the last line is complete, and the
    four saved pages are all listed;
  - a temporary file a write left behind is never the setting file itself;
  - the next start restores the four pages (each asks the loopback server).
Prints rounds, the rounds in which the file was rewritten before the kill,
the temporary files kills left behind, and the time taken. The exit code is
the number of faults found (0: all rounds sound).
"""

import argparse
import glob
import http.server
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

PAGES = 4


class Pages(http.server.BaseHTTPRequestHandler):
    seen = set()
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_GET(self):
        match = re.match(r"^/loop/(\d+)\?i=(\d+)$", self.path)
        if match:
            with Pages.lock:
                Pages.seen.add(int(match.group(1)))
            page, step = int(match.group(1)), int(match.group(2))
            body = ("<html><head><title>Seite %d</title></head><body>%d<script>"
                    "setTimeout(function () { location.replace('/loop/%d?i=%d'); }, 15);"
                    "</script></body></html>" % (page, step, page, (step + 1) % 1000)).encode()
        else:
            body = b""
        self.send_response(200 if match else 404)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass  # the browser was killed meanwhile


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass


def private_environment(home):
    env = dict(os.environ)
    for key, sub in (("HOME", ""), ("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                     ("XDG_CACHE_HOME", ".cache"), ("XDG_RUNTIME_DIR", "run")):
        env[key] = os.path.join(home, sub) if sub else home
        os.makedirs(env[key], mode=0o700, exist_ok=True)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env.setdefault("QTWEBENGINE_DISABLE_SANDBOX", "1")
    env.setdefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-first-run --disable-background-networking "
                   "--disable-component-update --disable-sync")
    return env


def sections_and_pages(data):
    """The sections of a setting file and its saved pages; raises on a torn file."""
    text = data.decode("utf-8", errors="strict") if data.startswith(b"\xef\xbb\xbf") else data.decode("latin-1")
    if not text.endswith("\n"):
        raise ValueError("the last line is incomplete")
    sections, pages, current = [], [], None
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        if line.startswith("[") and line.rstrip().endswith("]"):
            current = line.strip()[1:-1]
            sections.append(current)
        elif "=" in line and current is not None:
            if current == "LastURLs":
                pages.append(line.split("|||=", 1)[-1])
        else:
            raise ValueError("line %d has no form: %r" % (number, line[:80]))
    return sections, pages


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--rounds", type=int, default=500)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--min-delay", type=float, default=1.0, help="earliest kill after the start, seconds")
    parser.add_argument("--max-delay", type=float, default=3.5, help="latest kill after the start, seconds")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    program = os.path.abspath(os.path.join(args.build, "bin", "KivoBrowser"))

    server = QuietServer(("127.0.0.1", 0), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    home = tempfile.mkdtemp(prefix="kivo-crash-")
    env = private_environment(home)
    folder = os.path.join(env["XDG_CONFIG_HOME"], "Larkwood", "KivoBrowser")
    os.makedirs(folder, mode=0o700)
    setting_file = os.path.join(folder, "KivoBrowser.ini")
    lines = ["[Options]", "RestoreOpenSites=1", "SaveOpenLinksOften=1", "[Settings]", "FirstRun=0", "[LastURLs]"]
    lines += ["Seite %d|||=http://127.0.0.1:%d/loop/%d?i=0" % (n, server.server_port, n) for n in range(1, PAGES + 1)]
    with open(setting_file, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")

    faults, leftover_files, rewritten, started = [], 0, 0, time.monotonic()
    last_change = os.stat(setting_file).st_mtime_ns
    required = None
    for round_number in range(1, args.rounds + 1):
        with Pages.lock:
            Pages.seen.clear()
        browser = subprocess.Popen([program, "/NOSPLASH"], env=env, start_new_session=True,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The pages restored by this start: all four ask the server.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and len(Pages.seen) < PAGES and browser.poll() is None:
            time.sleep(0.02)
        if len(Pages.seen) < PAGES:
            faults.append("round %d: the start restored only pages %s" % (round_number, sorted(Pages.seen)))
        time.sleep(rng.uniform(args.min_delay, args.max_delay))
        os.killpg(browser.pid, signal.SIGKILL)
        browser.wait()

        leftovers = [name for name in glob.glob(setting_file + ".*") if not name.endswith(".lock")]
        leftover_files += len(leftovers)
        if leftovers:
            for name in leftovers:
                os.remove(name)  # a later start never reads them; the next round starts clean
        change = os.stat(setting_file).st_mtime_ns
        rewritten += change != last_change
        last_change = change
        try:
            with open(setting_file, "rb") as f:
                sections, pages = sections_and_pages(f.read())
            if required is None and round_number == 1:
                required = set(sections)
            missing = required - set(sections)
            if missing:
                faults.append("round %d: sections lost: %s" % (round_number, sorted(missing)))
            if len([p for p in pages if "/loop/" in p]) != PAGES:
                faults.append("round %d: %d saved pages instead of %d" % (round_number, len(pages), PAGES))
        except (OSError, ValueError) as error:
            faults.append("round %d: the setting file does not read back: %s" % (round_number, error))
        if faults and len(faults) > 5:
            break

    server.shutdown()
    shutil.rmtree(home, ignore_errors=True)
    print("crash loop: %d rounds, file rewritten before %d kills, %d temporary files left, %.0f s, seed %d, %d faults"
          % (round_number, rewritten, leftover_files, time.monotonic() - started, seed, len(faults)))
    for fault in faults:
        print("FAULT: " + fault, file=sys.stderr)
    return min(len(faults), 100)


if __name__ == "__main__":
    sys.exit(main())
