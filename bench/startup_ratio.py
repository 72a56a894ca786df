#!/usr/bin/python3
"""Launch -> first request of the start page, for the engine's floor
(bench_engine_floor) and for KivoBrowser, measured in one run.

Both programs are started alternately with an address on a loopback HTTP
server that notes when each address is first requested; a program is ended
with SIGTERM once its page was requested. Every run gets empty private HOME
and XDG folders. Prints the medians and the ratio KivoBrowser / floor.

usage: bench/startup_ratio.py BUILD_DIR [RUNS]   (run under xvfb-run or with
QT_QPA_PLATFORM=offscreen)
"""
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


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        now = time.monotonic()
        with lock:
            requests.setdefault(self.path, now)
        body = b"<!DOCTYPE html><html><head><meta charset='utf-8'><title>Start</title></head><body>Start</body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def one_run(command, port, tag):
    home = tempfile.mkdtemp(prefix="kivo-bench-")
    env = dict(os.environ)
    for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                      ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
        path = os.path.join(home, sub)
        os.makedirs(path, mode=0o700)
        env[name] = path
    env.setdefault("QTWEBENGINE_DISABLE_SANDBOX", "1")
    env.setdefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-first-run --disable-background-networking "
                                                 "--disable-component-update --disable-sync")
    path = "/start-%s" % tag
    start = time.monotonic()
    process = subprocess.Popen(command + ["http://127.0.0.1:%d%s" % (port, path)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = start + 60
    seconds = None
    while time.monotonic() < deadline:
        with lock:
            if path in requests:
                seconds = requests[path] - start
                break
        time.sleep(0.002)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    shutil.rmtree(home, ignore_errors=True)
    if seconds is None:
        raise SystemExit("%s never requested its start page" % command[0])
    return seconds


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    programs = {
        "floor": [os.path.join(build, "bench", "bench_engine_floor")],
        "KivoBrowser": [os.path.join(build, "browser", "KivoBrowser")],
    }
    times = {name: [] for name in programs}
    one_run(programs["floor"], port, "warmup-floor")
    one_run(programs["KivoBrowser"], port, "warmup-kivo")
    for run in range(runs):
        for name, command in programs.items():
            times[name].append(one_run(command, port, "%s-%d" % (name, run)))
    for name, values in times.items():
        print("%-12s median %7.1f ms  min %7.1f ms  max %7.1f ms  (%d runs)" % (
            name, 1000 * statistics.median(values), 1000 * min(values), 1000 * max(values), len(values)))
    ratio = statistics.median(times["KivoBrowser"]) / statistics.median(times["floor"])
    print("ratio KivoBrowser / floor: %.3f" % ratio)
    server.shutdown()


if __name__ == "__main__":
    main()
