#!/usr/bin/python3
"""Journeys through KivoFTP, started from the browser's FTP menu and from an
ftp: link in a page, against the loopback pyftpdlib fixture.

  ftp_journeys.py --build BUILD [--source SOURCE] [JOURNEY ...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from browser_journeys import asked, caption, returning_user, shows_window  # noqa: E402
from kivojourney import Browser, FtpWindow, JourneyFailed, Step, link_page, main, wait_until  # noqa: E402

FOLDER = "Mein Ordner"  # a folder with a blank in its name


def same_bytes(a, b):
    try:
        with open(a, "rb") as fa, open(b, "rb") as fb:
            return fa.read() == fb.read()
    except OSError:
        return False


def ftp_client(j):
    ftp = j.start_ftp()
    root = ftp.root
    os.makedirs(os.path.join(root, FOLDER, "Unterordner"))
    with open(os.path.join(root, FOLDER, "daten.bin"), "wb") as f:
        f.write(os.urandom(300 * 1024))
    with open(os.path.join(root, FOLDER, "Unterordner", "innen.txt"), "wb") as f:
        f.write("Inhalt des Unterordners: äöü\n".encode() * 50)
    upload = os.path.join(j.home, "hochladen.txt")
    with open(upload, "wb") as f:
        f.write(os.urandom(70 * 1024))
    link = "ftp://%s:%s@127.0.0.1:%d/%s/" % (ftp.user, ftp.password, ftp.port, FOLDER.replace(" ", "%20"))
    j.site.routes["/ftp-verweis"] = lambda r: link_page("Seite ftp-verweis", link, "zum FTP-Ordner")
    returning_user(j, sections={"FTP": {"UseInternalFTP": "1"}})
    b = Browser(j, j.site.url("/start"))
    client = {}
    on_server = os.path.join(root, FOLDER)

    def quick_connect():
        b.keys("alt+f", "Down", "Down", "Return")  # the menu opens on its first entry; "Schnellverbindung"
        dialog = wait_until(lambda: j.window("^FTP-Schnellverbindung$"), 60)
        if not dialog:
            raise JourneyFailed("no quick connect dialog; windows: %r" % j.titles())
        j.activate(dialog)
        # Host, user, password, folder and port, in the order of the dialog.
        j.key("ctrl+a")
        j.type("127.0.0.1")
        j.key("Tab", "ctrl+a")
        j.type(ftp.user)
        j.key("Tab")
        j.type(ftp.password)
        j.key("Tab", "ctrl+a")
        j.type("/")
        j.key("Tab", "ctrl+a")
        j.type(str(ftp.port))
        j.key("Return")

    def connected():
        window = j.window(r"^\[127\.0\.0\.1\] - Kivo-FTP$")
        if window and "LIST" in ftp.commands():
            client["w"] = FtpWindow(j, window)
            return True
        return False

    def open_folder():
        w = client["w"]
        x, y = w.select(FtpWindow.SERVER_LIST, "Mein")
        j.tool(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1"])

    def answer_question(*keys):
        """Answers KivoFTP's question box (titled "Kivo-FTP") with the keys."""
        question = wait_until(lambda: [w for w in j.windows("^Kivo-FTP$") if w != client["w"].window], 30)
        if not question:
            raise JourneyFailed("no question came; windows: %r" % j.titles())
        j.activate(question[0])
        j.key(*keys)

    def drag(source_view, name, target_view, *answer):
        def act():
            w = client["w"]
            start = w.select(source_view, name)
            j.drag(start, w.empty_point(target_view))
            if answer:
                answer_question(*answer)
        return act

    def in_folder_listed():
        commands = ftp.commands()
        entered = [i for i, c in enumerate(commands) if c.rstrip("/") == "CWD /" + FOLDER]
        return bool(entered) and "LIST" in commands[entered[-1]:]

    def rename():
        w = client["w"]
        w.select(FtpWindow.SERVER_LIST, "hoch")
        j.key("F2")
        dialog = wait_until(lambda: j.window("^Umbennen$"), 30)
        if not dialog:
            raise JourneyFailed("no rename dialog; windows: %r" % j.titles())
        j.activate(dialog)
        j.key("ctrl+a")
        j.type("umbenannt.txt")
        j.key("Return")

    def delete():
        w = client["w"]
        point = w.select(FtpWindow.SERVER_LIST, "umbenannt")
        before = set(j.windows("."))
        j.click(*point, button=3)
        wait_until(lambda: set(j.tool(["xdotool", "search", "--onlyvisible", "--class", "."], check=False).split())
                   - before, 10)
        j.key("Down", "Down", "Down", "Return")  # "Ordner erstellen", "Umbennen", "Löschen"
        answer_question("alt+j")

    j.run([
        shows_window(b),
        caption(b, r"Seite start ~ \(1/1\)$", do="waits for the page"),
        Step("chooses FTP, Schnellverbindung, and fills in the server", "KivoFTP logged in and listing",
             act=quick_connect, check=connected, timeout=60),
        Step("double-clicks the folder with a blank in its name", "its listing",
             act=open_folder, check=in_folder_listed),
        Step("drags a file from the server to the local files", "the file at home, byte for byte",
             act=drag(FtpWindow.SERVER_LIST, "daten", FtpWindow.LOCAL_LIST),
             check=lambda: same_bytes(os.path.join(on_server, "daten.bin"), os.path.join(j.home, "daten.bin"))),
        Step("drags a folder from the server to the local files and answers Ja", "the folder and its file at home",
             act=drag(FtpWindow.SERVER_LIST, "Unter", FtpWindow.LOCAL_LIST, "alt+j"),
             check=lambda: same_bytes(os.path.join(on_server, "Unterordner", "innen.txt"),
                                      os.path.join(j.home, "Unterordner", "innen.txt"))),
        Step("drags a local file onto the server's files", "the file on the server, byte for byte",
             act=drag(FtpWindow.LOCAL_LIST, "hoch", FtpWindow.SERVER_LIST),
             check=lambda: same_bytes(upload, os.path.join(on_server, "hochladen.txt"))),
        Step("renames it on the server (F2)", "the new name on the server",
             act=rename, check=lambda: sorted(os.listdir(on_server)),
             want=["Unterordner", "daten.bin", "umbenannt.txt"]),
        Step("deletes it on the server (context menu, question answered)", "the file gone from the server",
             act=delete, check=lambda: sorted(os.listdir(on_server)), want=["Unterordner", "daten.bin"]),
        Step("disconnects (F7)", "the window no longer connected",
             act=lambda: (j.activate(client["w"].window), j.key("F7")),
             check=lambda: client["w"].title(), want="Kivo-FTP"),
        asked(j, "/ftp-verweis", "opens a page with an ftp: link", lambda: b.enter(j.site.url("/ftp-verweis"))),
        Step("clicks the link", "a second KivoFTP window, logged in at that folder",
             act=lambda: (ftp_log_mark.append(len(ftp.commands())), b.click_page()),
             check=lambda: (len(j.windows(r"^\[127\.0\.0\.1\] - Kivo-FTP$")),
                            ftp.commands()[ftp_log_mark[0]:]),
             want=lambda s: s[0] == 1 and "USER user" in s[1] and "LIST" in s[1]
             and any(c.startswith("CWD /%s" % FOLDER) for c in s[1]),
             timeout=60),
    ])


ftp_log_mark = []

JOURNEYS = {
    "ftp": ftp_client,
}

if __name__ == "__main__":
    sys.exit(main(JOURNEYS))
