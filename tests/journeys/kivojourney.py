"""Drives the built KivoBrowser and KivoFTP as a person does.

A journey runs on its own X server (Xvfb, 1280x800) with openbox, in a private
home, against a loopback HTTP fixture (and the pyftpdlib fixture when it needs
one). It is a table of steps: what the user does, and what the user must then
see. A step waits for what a person waits for (a window title, a request at a
fixture, a file, the text of a field read back through the clipboard), never
for a fixed time. A failed step keeps a screenshot of the screen and prints its
path; the last step of every journey keeps one too (last.png).

Steps that need a change still on its way carry `pending="why"`; they are left
out and named in the output until KIVO_JOURNEY_PENDING=1 is set in the
environment (or the row's `pending` is removed).
"""

import html
import http.server
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

RUN_PENDING = os.environ.get("KIVO_JOURNEY_PENDING") == "1"
SCREEN = (1280, 800)
# Names other than the loopback address never resolve in the programs' engine:
# a journey that would leave the machine fails instead.
CHROMIUM_FLAGS = ("--disable-gpu --no-first-run --disable-background-networking --disable-component-update "
                  "--disable-sync --host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\"")


class JourneyFailed(Exception):
    pass


SCRAMBLE_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def scramble(plain, start_key):
    """The setting file's scrambling of stored records (common/Scramble.cpp)."""
    scrambled, key = bytearray(), start_key
    for byte in plain:
        c = byte ^ (key >> 8)
        scrambled.append(c)
        key = ((key + c) * 0x9E35 + 0x3C6F) & 0xFFFF
    text = ""
    for i in range(0, len(scrambled), 3):
        group = scrambled[i:i + 3]
        value = sum(b << (8 * n) for n, b in enumerate(group))
        text += "".join(SCRAMBLE_ALPHABET[(value >> (6 * n)) & 63] for n in range(len(group) + 1))
    return text


def wait_until(predicate, seconds, interval=0.1):
    """The predicate's first true value within the time, else its last value."""
    end = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(interval)


# ---------------------------------------------------------------- steps

class Step:
    """One row of a journey: what the user does (act) and must then see.

    check returns what is on screen (or on disk, or at a fixture); want is the
    value it must equal, or a predicate on it. The check is repeated until it
    matches or `timeout` seconds have passed.
    """

    def __init__(self, do, see="", act=None, check=None, want=None, timeout=30, pending=None):
        self.do, self.see, self.act, self.check, self.want = do, see, act, check, want
        self.timeout, self.pending = timeout, pending

    def matches(self, seen):
        if self.want is None:
            return bool(seen)
        return self.want(seen) if callable(self.want) else seen == self.want


# ---------------------------------------------------------------- HTTP fixture

class Site:
    """Loopback HTTP server that records every request.

    Pages are answered from `routes` (path without query -> function(request)
    returning (status, headers, body) or a body text); any other path gets a
    small page whose title is "Seite <last path segment>". A request made
    through a proxy (absolute address in the request line) is recorded with
    that address.
    """

    def __init__(self):
        self.requests = []
        self.routes = {}
        self.lock = threading.Lock()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def log_message(self, *args):
                pass

            def answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                request = {"method": self.command, "path": self.path, "body": body,
                           "headers": dict(self.headers.items())}
                with site.lock:
                    site.requests.append(request)
                status, headers, content = site.respond(request)
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(content)))
                self.end_headers()
                try:
                    self.wfile.write(content)
                except OSError:
                    pass

            do_GET = do_POST = do_HEAD = answer

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    @staticmethod
    def page(title, body="", head=""):
        return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title>%s</head>"
                "<body style=\"font: 20px sans-serif\">%s</body></html>" % (html.escape(title), head, body))

    def respond(self, request):
        path = request["path"]
        if path.startswith("http://"):
            path = "/" + path.split("/", 3)[-1]
        bare = urllib.parse.urlsplit(path).path
        route = self.routes.get(bare)
        if route is None:
            if bare == "/favicon.ico":
                return 404, {}, b""
            segment = bare.rstrip("/").rsplit("/", 1)[-1] or "start"
            result = self.page("Seite " + segment, "<h1>%s</h1>" % html.escape(bare))
        else:
            result = route(request)
        if isinstance(result, str):
            return 200, {"Content-Type": "text/html; charset=utf-8"}, result.encode("utf-8")
        return result

    def seen(self, predicate):
        """The recorded requests that satisfy the predicate."""
        with self.lock:
            return [r for r in self.requests if predicate(r)]

    def paths(self):
        with self.lock:
            return [r["path"] for r in self.requests]

    def asked(self, path):
        """True once a request for exactly this path (query included) came."""
        return bool(self.seen(lambda r: r["path"] == path))

    def forget(self):
        with self.lock:
            self.requests.clear()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def link_page(title, target, text):
    """A page that is one big link: a click anywhere in the page follows it."""
    return Site.page(title, "<a id=\"link\" href=\"%s\" style=\"display:block;position:fixed;left:0;top:0;"
                            "right:0;bottom:0;background:#e8f0ff;font-size:40px;padding:40px\">%s</a>"
                     % (html.escape(target, quote=True), html.escape(text)))


# ---------------------------------------------------------------- FTP fixture

class FtpServer:
    """The pyftpdlib fixture (tests/support/ftp_test_server.py) on 127.0.0.1:0."""

    def __init__(self, script, root, log, user="user", password="secret"):
        self.root, self.log, self.user, self.password = root, log, user, password
        os.makedirs(root, exist_ok=True)
        self.process = subprocess.Popen(["/usr/bin/python3", script, "--root", root, "--log", log,
                                         "--user", user, "--password", password],
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.strip().isdigit():
            raise JourneyFailed("the FTP fixture did not start")
        self.port = int(line)

    def commands(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def stop(self):
        self.process.kill()
        self.process.wait()


# ---------------------------------------------------------------- the desktop

class Journey:
    def __init__(self, name, build, source, programs=None):
        self.name = name
        self.build = os.path.abspath(build)
        self.source = os.path.abspath(source)
        self.bin = os.path.abspath(programs or os.path.join(self.build, "bin"))
        self.shots = os.path.join(self.build, "tests", "journeys", "screenshots", name)
        shutil.rmtree(self.shots, ignore_errors=True)
        os.makedirs(self.shots)
        self.work = tempfile.mkdtemp(prefix="kivo-journey-%s-" % name)
        self.home = os.path.join(self.work, "home")
        self.processes = []
        self.ftp = None
        self.step_number = 0
        self.started = time.monotonic()
        self.env = self.private_environment()
        self.site = Site()

    # ------------------------------------------------------------ set-up

    def private_environment(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "QT_", "DBUS_", "SESSION_MANAGER"))}
        for key, sub in (("HOME", ""), ("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                         ("XDG_CACHE_HOME", ".cache"), ("XDG_RUNTIME_DIR", "run")):
            env[key] = os.path.join(self.home, sub) if sub else self.home
            os.makedirs(env[key], mode=0o700, exist_ok=True)
        env["XDG_CONFIG_DIRS"] = os.path.join(self.work, "etc-xdg")
        env["XDG_DATA_DIRS"] = os.path.join(self.work, "share") + ":/usr/share"
        env["QT_QPA_PLATFORM"] = "xcb"
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = CHROMIUM_FLAGS
        if os.getuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        env["LANG"] = env["LC_ALL"] = "C.UTF-8"
        env.pop("LANGUAGE", None)
        env["NO_AT_BRIDGE"] = "1"
        return env

    def start_display(self):
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "%dx%dx24" % SCREEN, "-noreset",
                                 "-nolisten", "tcp"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self.processes.append(xvfb)
        number = xvfb.stdout.readline().strip()
        if not number.isdigit():
            raise JourneyFailed("Xvfb named no display")
        self.env["DISPLAY"] = ":" + number.decode()
        desktop = dict(self.env, XDG_CONFIG_DIRS="/etc/xdg")  # openbox's own key bindings (Alt+F4)
        self.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=desktop, start_new_session=True,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # The window manager is ready once it names itself on the root window.
        if not wait_until(lambda: "window id" in self.tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                           check=False), 20):
            raise JourneyFailed("openbox did not start")

    def start_ftp(self, root=None):
        root = root or os.path.join(self.work, "ftproot")
        self.ftp = FtpServer(os.path.join(self.source, "tests", "support", "ftp_test_server.py"), root,
                             os.path.join(self.work, "ftp.log"))
        return self.ftp

    # ------------------------------------------------------------ settings

    def settings_folder(self):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "Larkwood", "KivoBrowser")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        return folder

    def settings_file(self):
        return os.path.join(self.settings_folder(), "KivoBrowser.ini")

    def write_settings(self, sections):
        """Writes the setting file: {section: [(key, value), ...] or {key: value}}."""
        lines = []
        for section, values in sections.items():
            lines.append("[%s]" % section)
            items = values.items() if isinstance(values, dict) else values
            lines += ["%s=%s" % (k, v) for k, v in items]
        path = self.settings_file()
        with open(path, "w", encoding="utf-8", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(path, 0o600)

    def read_settings(self):
        """{section: {key: value}} of the setting file as it is now."""
        result, current = {}, None
        try:
            with open(self.settings_file(), "rb") as f:
                data = f.read()
        except OSError:
            return result
        if data.startswith(b"\xef\xbb\xbf"):
            data = data[3:]
        for raw in data.splitlines():
            # Lines are UTF-8; a line that is not is Latin-1, as the programs read it.
            try:
                line = raw.decode("utf-8")
            except UnicodeDecodeError:
                line = raw.decode("latin-1")
            if line.startswith("[") and line.rstrip().endswith("]"):
                current = result.setdefault(line.strip()[1:-1], {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key] = value
        return result

    def setting(self, section, key):
        return self.read_settings().get(section, {}).get(key)

    def saved_pages(self):
        """The addresses of the section "LastURLs" as stored now."""
        pages = self.read_settings().get("LastURLs", {})
        return [value for value in pages.values()]

    # ------------------------------------------------------------ programs

    def start(self, program, arguments=(), log_name=None):
        log_name = log_name or "%s-%d.log" % (program, len(self.processes))
        log = open(os.path.join(self.work, log_name), "wb")
        process = subprocess.Popen([os.path.join(self.bin, program)] + list(arguments), env=self.env,
                                   stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        process.log_path = log.name
        self.processes.append(process)
        return process

    def start_browser(self, *arguments):
        return self.start("KivoBrowser", ["/NOSPLASH"] + list(arguments))

    def own_processes(self, program):
        """Running processes of this build's program in this journey's home."""
        found = []
        exe = os.path.join(self.bin, program)
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.readlink("/proc/%s/exe" % entry) != exe:
                    continue
                with open("/proc/%s/environ" % entry, "rb") as f:
                    environ = f.read().split(b"\0")
            except OSError:
                continue
            if ("HOME=" + self.home).encode() in environ:
                found.append(int(entry))
        return found

    def terminate(self, process, seconds=30):
        """SIGTERM as the desktop sends it at logout; True when it ended in time."""
        if process.poll() is not None:
            return True
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    # ------------------------------------------------------------ X tools

    def tool(self, command, check=True, input_text=None, timeout=20):
        """Runs a short X tool on the journey's display; its standard output."""
        try:
            result = subprocess.run(command, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    input=input_text.encode("utf-8") if input_text is not None else None,
                                    timeout=timeout)
        except subprocess.TimeoutExpired:
            if check:
                raise JourneyFailed("%s did not end" % command[0])
            return ""
        if check and result.returncode != 0:
            raise JourneyFailed("%s failed: %s" % (" ".join(command), result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode("utf-8", errors="replace")

    def windows(self, title_pattern, pid=None):
        """Visible windows whose title matches (a regular expression)."""
        command = ["xdotool", "search", "--onlyvisible"]
        if pid:
            command += ["--pid", str(pid)]
        out = self.tool(command + ["--name", title_pattern], check=False)
        return [w for w in out.split() if w]

    def window(self, title_pattern):
        found = self.windows(title_pattern)
        return found[0] if found else None

    def title(self, window):
        return self.tool(["xdotool", "getwindowname", window], check=False).strip()

    def titles(self):
        """Titles of all visible named windows."""
        out = self.tool(["xdotool", "search", "--onlyvisible", "--name", "."], check=False)
        return [self.title(w) for w in out.split() if w]

    def geometry(self, window):
        """(x, y, width, height) of the window's inside on the screen (xwininfo:
        xdotool adds the frame's offset once more under a window manager)."""
        out = self.tool(["xwininfo", "-id", window])
        values = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", out, re.M))
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]))

    def on_screen(self, window):
        """True when all of the window (with its frame's inside) lies on the screen."""
        if not window:
            return False
        x, y, width, height = self.geometry(window)
        return x >= 0 and y >= 0 and x + width <= SCREEN[0] and y + height <= SCREEN[1]

    def activate(self, window):
        self.tool(["xdotool", "windowactivate", "--sync", window], check=False)
        wait_until(lambda: self.active_window() == window, 5)

    def active_window(self):
        return self.tool(["xdotool", "getactivewindow"], check=False).strip()

    def key(self, *keys):
        self.tool(["xdotool", "key", "--clearmodifiers", "--delay", "60"] + list(keys))

    def type(self, text):
        """Types ASCII text; anything else goes in through the clipboard."""
        if all(32 <= ord(c) < 127 for c in text):
            self.tool(["xdotool", "type", "--delay", "40", text])
        else:
            self.set_clipboard(text)
            self.key("ctrl+v")

    def click(self, x, y, button=1):
        self.tool(["xdotool", "mousemove", str(x), str(y), "click", str(button)])

    def drag(self, start, end):
        """Presses at start, moves in steps as a hand does, releases at end."""
        self.tool(["xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1"])
        for i in range(1, 11):
            x = start[0] + (end[0] - start[0]) * i // 10
            y = start[1] + (end[1] - start[1]) * i // 10
            self.tool(["xdotool", "mousemove", str(x), str(y)])
            time.sleep(0.05)  # the drag threshold and the drop target's hover are events in time
        self.tool(["xdotool", "mouseup", "1"])

    # ------------------------------------------------------------ clipboard

    def set_clipboard(self, text):
        # xclip stays behind as the owner of the selection until another
        # program takes it: its output must not be a pipe that is waited for.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], env=self.env, input=text.encode("utf-8"),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10, check=True)

    def clipboard(self):
        return self.tool(["xclip", "-selection", "clipboard", "-o"], check=False, timeout=5)

    def copied(self, keys=("ctrl+a", "ctrl+c")):
        """What the focused field holds: select all and copy, read the clipboard.

        A marker is put on the clipboard first, so that an old text is never
        taken for the field's. An empty field copies nothing: the marker
        staying there reads as "".
        """
        marker = "<nothing copied %d>" % time.monotonic_ns()
        self.set_clipboard(marker)
        self.key(*keys)
        text = wait_until(lambda: (lambda t: t if t != marker else None)(self.clipboard()), 2)
        return text if text is not None else ""

    # ------------------------------------------------------------ screen

    def screenshot(self, name):
        path = os.path.join(self.shots, name + ".png")
        self.tool(["import", "-window", "root", path], check=False, timeout=30)
        return path

    def screen_pixels(self, window):
        """The window's part of the screen: (x, y, width, height, RGB bytes)."""
        x, y, w, h = self.geometry(window)
        x, y = max(x, 0), max(y, 0)
        w, h = min(w, SCREEN[0] - x), min(h, SCREEN[1] - y)
        grab = ["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-depth", "8", "ppm:-"]
        data = subprocess.run(grab,
                              env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout
        # P6 header: magic, width, height, maximum, then the pixels.
        fields, pos = [], 0
        while len(fields) < 4:
            match = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(data, pos)
            fields.append(match.group(2))
            pos = match.end()
        width, height = int(fields[1]), int(fields[2])
        return x, y, width, height, data[pos + 1:]

    def wide_white_band(self, window, top_fraction=0.4, min_fraction=0.3):
        """The topmost wide white field of the window (an address or text line):
        screen (x, y) of a point inside it, or None."""
        x0, y0, width, height, pixels = self.screen_pixels(window)
        rows = []
        for row in range(int(height * top_fraction)):
            line = pixels[row * width * 3:(row + 1) * width * 3]
            best, start, run = (0, 0), None, 0
            for col in range(width):
                if line[col * 3:col * 3 + 3] == b"\xff\xff\xff":
                    if start is None:
                        start = col
                    run = col - start + 1
                    if run > best[0]:
                        best = (run, start)
                else:
                    start = None
            rows.append(best)
        for row, (run, start) in enumerate(rows):
            if run >= width * min_fraction:
                end = row
                while end + 1 < len(rows) and rows[end + 1][0] >= width * min_fraction:
                    end += 1
                return x0 + start + run // 3, y0 + (row + end) // 2
        return None

    def white_blocks(self, window, left, right, min_rows=3):
        """Runs of rows of the window that are mostly white between the given
        fractions of its width: [(top, bottom), ...] in screen coordinates,
        top down. White views (lists, trees, text areas, pages) show as blocks."""
        x0, y0, width, height, pixels = self.screen_pixels(window)
        a, b = int(width * left), int(width * right)
        blocks, start = [], None
        for row in range(height):
            line = pixels[row * width * 3:(row + 1) * width * 3]
            white = sum(1 for col in range(a, b, 2) if line[col * 3:col * 3 + 3] == b"\xff\xff\xff")
            if white * 2 >= (b - a) // 2 * 0.9:
                start = row if start is None else start
            else:
                if start is not None and row - start >= min_rows:
                    blocks.append((y0 + start, y0 + row - 1))
                start = None
        if start is not None and height - start >= min_rows:
            blocks.append((y0 + start, y0 + height - 1))
        return blocks

    # ------------------------------------------------------------ running

    def note(self, text):
        print("[%6.1f s] %s" % (time.monotonic() - self.started, text), flush=True)

    def run(self, steps):
        for step in steps:
            self.step_number += 1
            if step.pending and not RUN_PENDING:
                self.note("step %d left out (waits for: %s): %s" % (self.step_number, step.pending, step.do))
                continue
            self.note("step %d: %s" % (self.step_number, step.do))
            try:
                if step.act:
                    step.act()
                if step.check:
                    last = [None]

                    def matches():
                        last[0] = step.check()
                        return step.matches(last[0])
                    if not wait_until(matches, step.timeout, interval=0.25):
                        raise JourneyFailed("the user must see %s; saw %r" % (step.see or "the expected", last[0]))
            except JourneyFailed as error:
                shot = self.screenshot("step%02d-failed" % self.step_number)
                raise JourneyFailed("step %d \"%s\": %s\n  screenshot: %s" % (self.step_number, step.do, error, shot))
            except Exception as error:
                shot = self.screenshot("step%02d-failed" % self.step_number)
                raise JourneyFailed("step %d \"%s\": %s: %s\n  screenshot: %s"
                                    % (self.step_number, step.do, type(error).__name__, error, shot))

    def finish(self):
        for program in ("KivoFTP", "KivoBrowser"):
            for pid in self.own_processes(program):
                try:
                    os.kill(pid, signal.SIGTERM)
                except OSError:
                    pass
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except OSError:
                    pass
                try:
                    process.wait(15)
                except subprocess.TimeoutExpired:
                    try:
                        os.killpg(process.pid, signal.SIGKILL)
                    except OSError:
                        pass
                    process.wait()
        for program in ("KivoFTP", "KivoBrowser"):
            for pid in self.own_processes(program):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        if self.ftp:
            self.ftp.stop()
        self.site.stop()

    def program_logs(self):
        text = []
        for name in sorted(os.listdir(self.work)):
            if name.endswith(".log"):
                with open(os.path.join(self.work, name), errors="replace") as f:
                    lines = f.read().splitlines()[-25:]
                text.append("---- %s (last lines)\n%s" % (name, "\n".join(lines)))
        return "\n".join(text)


# ---------------------------------------------------------------- the browser

MAIN_TITLE = r"^Kivo-Browser( -- |$)"


class Browser:
    """One start of KivoBrowser and what its user sees of it."""

    def __init__(self, journey, *arguments):
        self.j = journey
        self.process = journey.start_browser(*arguments)
        self.main = None
        self.field_point = None

    def windows(self):
        """Visible windows of this process: {window: title}."""
        return {w: self.j.title(w) for w in self.j.windows(".", pid=self.process.pid)}

    def main_window(self):
        """The largest visible normal (no dialog) window titled as the main
        window, once it shows."""
        best = None
        for window in self.j.windows(MAIN_TITLE, pid=self.process.pid):
            if "_NET_WM_WINDOW_TYPE_NORMAL" not in self.j.tool(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"],
                                                               check=False):
                continue
            try:
                x, y, width, height = self.j.geometry(window)
            except (JourneyFailed, KeyError):
                continue
            if best is None or width * height > best[0]:
                best = (width * height, window)
        self.main = best[1] if best else None
        return self.main

    def current_main(self):
        """The main window; found again when it is not (or no longer) shown,
        as Qt may give a window a new X window when its kind changes."""
        if not self.main or self.main not in self.j.windows(MAIN_TITLE, pid=self.process.pid):
            self.main_window()
        return self.main

    def dialogs(self):
        """Titles of the visible windows of this process other than the main window."""
        main = self.current_main()
        return sorted(t for w, t in self.windows().items() if w != main)

    def dialog(self, pattern):
        main = self.current_main()
        for window, title in self.windows().items():
            if window != main and re.search(pattern, title):
                return window
        return None

    def caption(self):
        main = self.current_main()
        return self.j.title(main) if main else ""

    def focus(self):
        self.j.activate(self.current_main())

    def focus_address(self):
        """Clicks into the address field, found as the topmost wide white field
        of the window (the toolbars above it are grey)."""
        self.focus()
        if self.field_point is None:
            # The window may still be laying itself out.
            self.field_point = wait_until(lambda: self.j.wide_white_band(self.main), 15, interval=0.5)
            if self.field_point is None:
                raise JourneyFailed("no address field found in the main window")
        self.j.click(*self.field_point)

    def address(self):
        """The address field's text, read as a user would copy it."""
        self.focus_address()
        return self.j.copied()

    def enter(self, text, keys=("Return",)):
        """Types text into the address field and presses the keys (Enter)."""
        self.focus_address()
        self.j.key("ctrl+a")
        self.j.type(text)
        if keys:
            self.j.key(*keys)

    def side_panel_blocks(self):
        """The white views of the side panel (left quarter of the window), top down."""
        return self.j.white_blocks(self.main, 0.02, 0.22, min_rows=20)

    def click_side_entry(self):
        """Clicks the first entry of the lowest view of the side panel (the favorites)."""
        self.focus()
        blocks = self.side_panel_blocks()
        if not blocks:
            raise JourneyFailed("no side panel view found")
        x, _, width, _ = self.j.geometry(self.main)
        self.j.click(x + int(width * 0.06), blocks[-1][0] + 9)

    def status_log_point(self):
        """The middle of the status log: the lowest white area across the window."""
        blocks = self.j.white_blocks(self.main, 0.45, 0.95, min_rows=20)
        if not blocks:
            raise JourneyFailed("no status log found")
        x, _, width, _ = self.j.geometry(self.main)
        top, bottom = blocks[-1]
        return x + int(width * 0.7), (top + bottom) // 2

    def click_status_log(self):
        self.focus()
        self.j.click(*self.status_log_point())

    def shown_windows(self):
        """Every visible window of the process, named or not (menus, pop-ups)."""
        out = self.j.tool(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--class", "."],
                          check=False)
        return set(out.split())

    def context_menu(self, point):
        """Right-clicks and waits for the menu to come up."""
        before = self.shown_windows()
        self.j.click(*point, button=3)
        if not wait_until(lambda: self.shown_windows() - before, 10):
            raise JourneyFailed("no context menu came up")

    def status_log_menu(self):
        """Opens the status log's context menu and goes to its last entry."""
        self.focus()
        self.context_menu(self.status_log_point())
        self.j.key("Up")

    def page_point(self):
        """A point inside the page area (right of the side panel, below the bars)."""
        x, y, width, height = self.j.geometry(self.main)
        return x + width * 2 // 3, y + height * 3 // 5

    def click_page(self):
        self.focus()
        self.j.click(*self.page_point())

    def keys(self, *keys):
        self.focus()
        self.j.key(*keys)

    def answer(self, title_pattern, *keys):
        """Waits for the dialog, gives it the focus and presses the keys."""
        window = wait_until(lambda: self.dialog(title_pattern), 30)
        if not window:
            raise JourneyFailed("no window %r came; windows: %r" % (title_pattern, self.windows()))
        self.j.activate(window)
        self.j.key(*keys)
        return window

    def running(self):
        return self.process.poll() is None

    def terminate(self):
        return self.j.terminate(self.process)


# ---------------------------------------------------------------- KivoFTP

HIGHLIGHT_MIN_BLUE = 150  # a selected row: strong blue, little red


class FtpWindow:
    """A KivoFTP window: its four views (local folders, local files, server
    folders, server files) are the white columns of its upper part, in this
    order; a row is found as the highlight band of the selected entry."""

    LOCAL_TREE, LOCAL_LIST, SERVER_TREE, SERVER_LIST = range(4)

    def __init__(self, journey, window):
        self.j, self.window = journey, window

    def title(self):
        return self.j.title(self.window)

    def views(self):
        """[(left, right, top, bottom), ...] of the four views on the screen."""
        x0, y0, width, height, pixels = self.j.screen_pixels(self.window)
        # Many rows of the views' part: a column of a view is white in most
        # of them (entries and their text cover only a part), the splitters
        # and scroll bars between the views in none.
        rows = range(int(height * 0.25), int(height * 0.6), 4)
        white = [0] * width
        for row in rows:
            line = pixels[row * width * 3:(row + 1) * width * 3]
            for col in range(width):
                if line[col * 3:col * 3 + 3] == b"\xff\xff\xff":
                    white[col] += 1
        runs, start = [], None
        for col in range(width + 1):
            if col < width and white[col] * 5 >= len(rows):
                start = col if start is None else start
            else:
                if start is not None:
                    # A column of dense text inside a view splits no view.
                    if runs and start - runs[-1][1] <= 4:
                        runs[-1] = (runs[-1][0], col - 1)
                    else:
                        runs.append((start, col - 1))
                start = None
        columns = [run for run in runs if run[1] - run[0] > 60]
        if len(columns) != 4:
            raise JourneyFailed("the FTP window shows %d views instead of 4" % len(columns))
        # Their height: white below the headers down to the scroll bars.
        middle = (columns[3][0] + columns[3][1]) // 2
        top = bottom = int(height * 0.4)
        pixel = lambda r: pixels[(r * width + middle) * 3:(r * width + middle) * 3 + 3]  # noqa: E731
        while top > 0 and pixel(top - 1) == b"\xff\xff\xff":
            top -= 1
        while bottom + 1 < height and pixel(bottom + 1) == b"\xff\xff\xff":
            bottom += 1
        return [(x0 + a, x0 + b, y0 + top, y0 + bottom) for a, b in columns]

    def empty_point(self, view):
        """A point in the empty lower part of a view."""
        left, right, top, bottom = self.views()[view]
        return (left + right) // 2, bottom - 15

    def selected_row(self, view):
        """The screen point of the selected (highlighted) row of a view, or None."""
        left, right, _, bottom = self.views()[view]
        x0, y0, width, height, pixels = self.j.screen_pixels(self.window)
        band = []
        # From the window's top: the white part found by views() ends above
        # the first row when that row is the highlighted one.
        for y in range(y0, bottom):
            row = y - y0
            line = pixels[row * width * 3:(row + 1) * width * 3]
            blue = 0
            for x in range(left, right, 3):
                r, g, b = line[(x - x0) * 3:(x - x0) * 3 + 3]
                blue += b >= HIGHLIGHT_MIN_BLUE and r < 110
            if blue * 3 >= (right - left) // 3:
                band.append(y)
        if not band:
            return None
        return left + 40, (band[0] + band[-1]) // 2

    def select(self, view, name):
        """Clicks into the empty part of the view and types the name's first
        letters, as a user picks an entry by keyboard; returns its row."""
        self.j.activate(self.window)
        self.j.click(*self.empty_point(view))
        self.j.type(name)
        point = wait_until(lambda: self.selected_row(view), 10)
        if not point:
            raise JourneyFailed("%r not selected in view %d" % (name, view))
        return point


def main(journeys):
    """Command line of a journey file: --build DIR --source DIR [NAME ...]."""
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    parser.add_argument("--programs", help="folder of the programs (default: BUILD/bin)")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    names = args.names or list(journeys)
    failures = 0
    for name in names:
        journey = Journey(name, args.build, args.source, args.programs)
        try:
            journey.start_display()
            journeys[name](journey)
            journey.screenshot("last")
            journey.note("journey %s passed; last screen: %s" % (name, os.path.join(journey.shots, "last.png")))
        except JourneyFailed as error:
            failures += 1
            journey.screenshot("last")
            print("JOURNEY %s FAILED at %s" % (name, error), file=sys.stderr)
            print(journey.program_logs(), file=sys.stderr)
        finally:
            journey.finish()
            shutil.rmtree(journey.work, ignore_errors=True)
    return 1 if failures else 0
