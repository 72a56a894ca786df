#!/usr/bin/python3
"""Installs the build into a temporary prefix and starts the installed browser.

  install_test.py <build folder> <FTP test server script>

Checks that `cmake --install` lays out both programs, the language packs, the
desktop entries, the icons and the metainfo; that the desktop entries and the
metainfo validate; and that the installed KivoBrowser, started in a private
home with the English pack chosen, paints a loopback page in English and opens
an ftp: address in the installed KivoFTP.
"""

import http.server
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL: " + message, file=sys.stderr)
    return condition


def wait_until(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


class Pages(http.server.BaseHTTPRequestHandler):
    requests = []
    ftp_address = ""

    def log_message(self, *args):
        pass

    def do_GET(self):
        Pages.requests.append((self.path, self.headers.get("Accept-Language", "")))
        if self.path == "/":
            body = ("<html><head><title>Installiert</title></head><body><p>installed</p><script>"
                    "requestAnimationFrame(function () { requestAnimationFrame(function () {"
                    "var seen = new Image(); seen.src = '/painted'; }); });"
                    "</script></body></html>").encode()
        else:
            body = b"ok"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def seen(path):
    return any(p == path for p, _ in Pages.requests)


def processes_of(program):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) == program:
                found.append(int(entry))
        except OSError:
            pass
    return found


def main():
    build, ftp_script = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="kivo-install-")
    prefix = os.path.join(work, "prefix")
    result = subprocess.run(["cmake", "--install", build, "--prefix", prefix, "--strip"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if not check(result.returncode == 0, "cmake --install failed:\n" + result.stdout):
        return 1

    expected = ["bin/KivoBrowser", "bin/KivoFTP", "share/kivobrowser/English.lng",
                "share/applications/kivobrowser.desktop", "share/applications/kivoftp.desktop",
                "share/metainfo/org.larkwood.KivoBrowser.metainfo.xml",
                "share/metainfo/org.larkwood.KivoFTP.metainfo.xml",
                "share/icons/hicolor/scalable/apps/kivobrowser.svg",
                "share/icons/hicolor/scalable/apps/kivoftp.svg"]
    expected += ["share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, a)
                 for s in (16, 22, 24, 32, 48, 64, 128, 256) for a in ("kivobrowser", "kivoftp")]
    for name in expected:
        check(os.path.isfile(os.path.join(prefix, name)), "not installed: " + name)
    check(not os.path.exists(os.path.join(prefix, "bin/English.lng")), "a language pack lies in bin")
    for entry in ("kivobrowser", "kivoftp"):
        run = subprocess.run(["desktop-file-validate", os.path.join(prefix, "share/applications/%s.desktop" % entry)],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        check(run.returncode == 0 and not run.stdout.strip(), "%s.desktop: %s" % (entry, run.stdout))
    for component in ("KivoBrowser", "KivoFTP"):
        run = subprocess.run(["appstreamcli", "validate", "--no-net",
                              os.path.join(prefix, "share/metainfo/org.larkwood.%s.metainfo.xml" % component)],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        check(run.returncode == 0, "%s metainfo: %s" % (component, run.stdout))

    # A private home: the English pack chosen, ftp: addresses for KivoFTP.
    home = os.path.join(work, "home")
    env = dict(os.environ)
    for key, sub in (("HOME", ""), ("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                     ("XDG_CACHE_HOME", ".cache"), ("XDG_RUNTIME_DIR", "run")):
        env[key] = os.path.join(home, sub) if sub else home
        os.makedirs(env[key], mode=0o700, exist_ok=True)
    settings = os.path.join(env["XDG_CONFIG_HOME"], "Larkwood", "KivoBrowser")
    os.makedirs(settings, mode=0o700)
    with open(os.path.join(settings, "KivoBrowser.ini"), "w", newline="\r\n") as f:
        f.write("[Options]\nUseLanguage=English\n[Settings]\nFirstRun=0\n[FTP]\nUseInternalFTP=1\n")

    root = os.path.join(work, "ftproot")
    os.makedirs(os.path.join(root, "pub"))
    ftp_log = os.path.join(work, "ftp.log")
    ftp = subprocess.Popen(["/usr/bin/python3", ftp_script, "--root", root, "--log", ftp_log],
                           stdout=subprocess.PIPE, text=True)
    port = int(ftp.stdout.readline())
    Pages.ftp_address = "ftp://user:secret@127.0.0.1:%d/pub/" % port
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    program = os.path.join(prefix, "bin", "KivoBrowser")
    ftp_program = os.path.join(prefix, "bin", "KivoFTP")
    # On a virtual screen: offscreen views never paint a frame.
    env["QT_QPA_PLATFORM"] = "xcb"
    browser = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", program, "/NOSPLASH",
                                "http://127.0.0.1:%d/" % server.server_port], env=env, start_new_session=True)
    try:
        check(wait_until(lambda: seen("/painted"), 90),
              "the installed browser painted no page; requests: %r" % Pages.requests)
        languages = [language for path, language in Pages.requests if path == "/"]
        check(languages and languages[0].startswith("en"),
              "the installed browser did not take the installed English pack: %r" % languages)

        # The ftp: address handed to the running browser, as a desktop link does.
        hand_over = dict(env, QT_QPA_PLATFORM="offscreen")
        given = subprocess.run([program, "/NOSPLASH", Pages.ftp_address], env=hand_over, timeout=60)
        check(given.returncode == 0, "the ftp: address was not handed to the running browser")

        def logged_in():
            try:
                with open(ftp_log) as f:
                    return "USER user" in f.read()
            except OSError:
                return False
        check(wait_until(logged_in, 60), "the installed KivoFTP did not log in")
        check(processes_of(ftp_program), "no KivoFTP runs from the installed folder")
    finally:
        for pid in processes_of(program):
            os.kill(pid, signal.SIGTERM)
        try:
            browser.wait(30)
        except subprocess.TimeoutExpired:
            os.killpg(browser.pid, signal.SIGKILL)
            check(False, "the browser did not end on SIGTERM")
        wait_until(lambda: not processes_of(ftp_program), 10)
        for pid in processes_of(ftp_program):
            os.kill(pid, signal.SIGKILL)
        server.shutdown()
        ftp.kill()
        ftp.wait()
        subprocess.run(["rm", "-rf", work])
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
