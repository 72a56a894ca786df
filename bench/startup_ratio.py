#!/usr/bin/python3
"""Start-up of KivoBrowser against the engine's floor (bench_engine_floor), in one run.

Two moments are taken from process launch, on a loopback HTTP server:
  first request  the start page is requested;
  first paint    the start page's second animation frame ran; it only runs once the
                 page is painted in a visible view, and it requests <page>/painted.

The programs are started alternately (floor, KivoBrowser, KivoBrowser /NOSPLASH and
KivoBrowser restoring five saved pages), every run with empty private HOME and XDG
folders, and ended with SIGTERM once the page was painted. Prints the medians and the
ratios KivoBrowser / floor for both moments.

usage: bench/startup_ratio.py BUILD_DIR [RUNS] [--shots DIR] [--only NAME,...]
Run under xvfb-run (a real X server: the offscreen platform paints nothing to wait for).
With --shots, the whole screen is grabbed (ImageMagick's import) when the first paint of
each program's first measured run arrives.
"""
import argparse
import http.server
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

requests = {}
lock = threading.Lock()
shot_requests = {}  # path of a paint report -> file name of the screenshot to take

PAGE = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title>"
        "<style>body{margin:0;font:24px sans-serif;background:#fff8e0}"
        "h1{background:#1d4e89;color:#fff;margin:0;padding:24px}</style></head>"
        "<body><h1>%s</h1><p style='padding:24px'>Loopback start page of the start-up benchmark.</p>"
        "<script>requestAnimationFrame(function(){requestAnimationFrame(function(){"
        "new Image().src=location.pathname+'/painted';});});</script></body></html>")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        now = time.monotonic()
        with lock:
            requests.setdefault(self.path, now)
            shot = shot_requests.pop(self.path, None)
        if shot:
            subprocess.run(["import", "-window", "root", shot], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
        if self.path.endswith("/painted") or self.path == "/favicon.ico":
            self.send_response(204)
            self.end_headers()
            return
        name = self.path.rsplit("/", 1)[-1]
        body = (PAGE % (name, name)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def private_environment(home):
    env = dict(os.environ)
    for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                      ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
        path = os.path.join(home, sub)
        os.makedirs(path, mode=0o700)
        env[name] = path
    env.setdefault("QTWEBENGINE_DISABLE_SANDBOX", "1")
    env.setdefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-first-run --disable-background-networking "
                                                 "--disable-component-update --disable-sync")
    return env


def write_saved_pages(env, port, first_path, tag):
    """A setting file that restores five saved pages, the measured one first."""
    folder = os.path.join(env["XDG_CONFIG_HOME"], "Larkwood", "KivoBrowser")
    os.makedirs(folder, mode=0o700)
    lines = ["[Options]", "RestoreOpenSites=1", "FirstRun=0", "[LastURLs]",
             "Erste=http://127.0.0.1:%d%s" % (port, first_path)]
    for i in range(2, 6):
        lines.append("Seite %d=http://127.0.0.1:%d/other-%s-%d" % (i, port, tag, i))
    with open(os.path.join(folder, "KivoBrowser.ini"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def one_run(program, port, tag, shot=None):
    command, restore = program[:2]
    home = tempfile.mkdtemp(prefix="kivo-bench-")
    env = private_environment(home)
    path = "/start-%s" % tag
    painted = path + "/painted"
    if shot:
        with lock:
            shot_requests[painted] = shot
    if restore:
        write_saved_pages(env, port, path, tag)
        arguments = command
    else:
        arguments = command + ["http://127.0.0.1:%d%s" % (port, path)]
    start = time.monotonic()
    process = subprocess.Popen(arguments, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = start + 60
    result = None
    while time.monotonic() < deadline:
        with lock:
            if painted in requests and path in requests:
                result = (requests[path] - start, requests[painted] - start)
                break
        if process.poll() is not None:
            break
        time.sleep(0.002)
    if shot:
        time.sleep(0.3)  # the grab runs in the server's thread
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    shutil.rmtree(home, ignore_errors=True)
    if result is None:
        raise SystemExit("%s (%s) never painted its start page" % (command[0], tag))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("runs", nargs="?", type=int, default=10)
    parser.add_argument("--shots", help="folder for a screenshot at each program's first paint")
    parser.add_argument("--only", help="comma-separated program names (floor is always run)")
    options = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    browser = os.path.join(options.build, "bin", "KivoBrowser")
    programs = {
        "floor": ([os.path.join(options.build, "bench", "bench_engine_floor")], False),
        "KivoBrowser": ([browser], False),
        "Kivo/NOSPLASH": ([browser, "/NOSPLASH"], False),
        "Kivo/restore5": ([browser], True),
    }
    if options.only:
        wanted = set(options.only.split(",")) | {"floor"}
        programs = {name: program for name, program in programs.items() if name in wanted}
    if options.shots:
        os.makedirs(options.shots, exist_ok=True)

    def tag_of(name, suffix):
        return "%s-%s" % (name.replace("/", ""), suffix)

    for name, program in programs.items():
        one_run(program, port, tag_of(name, "warmup"))
    times = {name: [] for name in programs}
    for run in range(options.runs):
        for name, program in programs.items():
            shot = None
            if options.shots and run == 0:
                shot = os.path.join(os.path.abspath(options.shots), "first-paint-%s.png" % name.replace("/", "-"))
            times[name].append(one_run(program, port, tag_of(name, run), shot))
    server.shutdown()

    def median(name, which):
        return statistics.median(value[which] for value in times[name])

    print("%-14s %-28s %-28s" % ("", "first request (ms)", "first paint (ms)"))
    for name, values in times.items():
        cells = []
        for which in (0, 1):
            column = [value[which] * 1000 for value in values]
            cells.append("median %6.0f  [%5.0f-%5.0f]" % (statistics.median(column), min(column), max(column)))
        print("%-14s %-28s %-28s (%d runs)" % (name, cells[0], cells[1], len(values)))
    for name in programs:
        if name != "floor":
            print("ratio %-14s / floor: first request %.3f   first paint %.3f" % (
                name, median(name, 0) / median("floor", 0), median(name, 1) / median("floor", 1)))


if __name__ == "__main__":
    sys.exit(main())
