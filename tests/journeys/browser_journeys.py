#!/usr/bin/python3
"""Journeys through KivoBrowser's windows, as a person uses them.

  browser_journeys.py --build BUILD [--source SOURCE] [JOURNEY ...]

Each journey is a table of steps (what the user does, what the user must then
see); see kivojourney.py for the driver.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kivojourney import Browser, JourneyFailed, Site, Step, link_page, main, scramble, wait_until  # noqa: E402

# Keys of the scrambled autologin records (common/Scramble.h).
AUTOLOGIN_LINE_KEY = 0x4B31
LOGIN_DATA_KEY = 0x7A52


def returning_user(j, options=(), settings=(), sections=None):
    """The setting file of a user who has started the browser before: no
    first-run dialog, no default-browser question, no saved pages offered."""
    values = {"Options": dict([("CheckForStandard", "0"), ("RestoreOpenSites", "2"),
                               ("StartPage", j.site.url("/heim"))] + list(options)),
              "Settings": dict([("FirstRun", "0")] + list(settings))}
    values.update(sections or {})
    j.write_settings(values)


# ---------------------------------------------------------------- rows used by many journeys

def shows_window(b, seconds=90):
    return Step("waits for the main window", "the main window", check=b.main_window, timeout=seconds)


def asked(j, path, do, act=None):
    return Step(do, "the page %s asked for at the server" % path, act=act, check=lambda: j.site.asked(path))


def caption(b, pattern, do="looks at the window title"):
    return Step(do, "a window title matching %r" % pattern, check=b.caption, want=lambda t: re.search(pattern, t))


def field(b, text, do="looks at the address field", pending=None):
    return Step(do, "the address field showing %r" % text, check=b.address, want=text, pending=pending)


# ---------------------------------------------------------------- typing

def typing(j):
    site = j.site
    url = site.url
    site.routes["/verweis.html"] = lambda r: link_page("Seite verweis", "/gefolgt", "weiter")
    site.routes["/login"] = lambda r: Site.page(
        "Seite login", "<form method=\"post\" action=\"/angemeldet\"><input name=\"user\"><input name=\"pass\" "
                       "type=\"password\"><input type=\"submit\"></form>")

    def slow(request):
        time.sleep(4)
        return Site.page("Seite langsam")
    site.routes["/langsam"] = slow
    words = "grüne Äpfel & Birnen"
    search = "/suche?q=gr%C3%BCne%20%C3%84pfel%20%26%20Birnen"
    login_line = scramble(("Anmeldung|||%s|||1|||" % url("/login")).encode()
                          + scramble(b"user=anna&pass=geheim", LOGIN_DATA_KEY).encode(), AUTOLOGIN_LINE_KEY)
    returning_user(j, options=[("StandardSearchEngine", "1"), ("ComplCtrl1", url("/")), ("ComplCtrl2", ".html")],
                   sections={"Search": [("Andere", url("/andere?q=%s")), ("Suche", url("/suche?q=%s"))],
                             "Alias": [("kurz", url("/alias-ziel"))],
                             "Groups": [("Group0", "Reise|||0|||Erste|||%s|||Zweite|||%s|||"
                                         % (url("/gruppe-eins"), url("/gruppe-zwei")))],
                             "AutoLogin": [("Login0", login_line)]})
    b = Browser(j, url("/start"))
    j.run([
        shows_window(b),
        asked(j, "/start", "opens a page from the command line"),
        caption(b, r"^Kivo-Browser -- Seite start ~ \(1/1\)$"),
        field(b, url("/start")),
        asked(j, "/eins", "types an address and Enter (it opens in a new page)", lambda: b.enter(url("/eins"))),
        caption(b, r"^Kivo-Browser -- Seite eins ~ \(2/2\)$"),
        # The field stayed empty here while it kept the keyboard after Enter.
        field(b, url("/eins")),
        asked(j, "/zwei", "types a second address and Enter", lambda: b.enter(url("/zwei"))),
        caption(b, r"Seite zwei ~ \(3/3\)$"),
        field(b, url("/zwei")),
        Step("types words with umlauts and '&' and Enter",
             "the standard search engine asked, the words encoded exactly as UTF-8 with %-escapes",
             act=lambda: b.enter(words), check=lambda: site.asked(search), timeout=40),
        field(b, url("/suche?q=grüne Äpfel %26 Birnen")),  # the field shows the address decoded
        asked(j, "/alias-ziel", "types an alias and Enter", lambda: b.enter("kurz")),
        caption(b, r"Seite alias-ziel ~ \(5/5\)$"),
        field(b, url("/alias-ziel")),
        Step("types 'gruppe REISE' and Enter", "both pages of the group asked for",
             act=lambda: b.enter("gruppe REISE"),
             check=lambda: site.asked("/gruppe-eins") and site.asked("/gruppe-zwei")),
        caption(b, r"Seite gruppe-zwei ~ \(7/7\)$"),
        field(b, url("/gruppe-zwei")),
        Step("types 'autologin anmeldung' and Enter", "the login form posted with the stored values",
             act=lambda: b.enter("autologin anmeldung"),
             check=lambda: site.seen(lambda r: r["path"] == "/angemeldet" and r["method"] == "POST"),
             want=lambda posts: posts and posts[0]["body"] == b"user=anna&pass=geheim"),
        caption(b, r"Seite angemeldet ~ \(8/8\)$"),
        field(b, url("/angemeldet")),
        asked(j, "/verweis.html", "types 'verweis' and Ctrl+Enter (completion)",
              lambda: b.enter("verweis", ("ctrl+Return",))),
        field(b, url("/verweis.html")),
        asked(j, "/gefolgt", "clicks the link in the page", b.click_page),
        caption(b, r"Seite gefolgt ~ \(9/9\)$"),
        field(b, url("/gefolgt")),
        Step("goes back (Alt+Backspace)", "the page before", act=lambda: b.keys("alt+BackSpace"),
             check=b.caption, want=lambda t: "Seite verweis ~ (9/9)" in t),
        field(b, url("/verweis.html")),
        Step("goes forward (Alt+Shift+Backspace)", "the followed page again",
             act=lambda: b.keys("alt+shift+BackSpace"), check=b.caption, want=lambda t: "Seite gefolgt ~ (9/9)" in t),
        field(b, url("/gefolgt")),
        asked(j, "/langsam", "opens a slow page and types into the field while it loads",
              lambda: (b.enter(url("/langsam")), b.enter("halb getippt", keys=()))),
        caption(b, r"Seite langsam ~ \(10/10\)$", do="waits until the slow page has loaded"),
        Step("looks at the address field", "the half-typed text kept", check=lambda: b.j.copied(), want="halb getippt"),
        asked(j, "/heim", "goes home (F6)", lambda: b.keys("F6")),
        caption(b, r"Seite heim ~ \(11/11\)$"),
        field(b, url("/heim")),
        Step("goes to the next page (Ctrl+Tab, past the last one)", "the first page",
             act=lambda: b.keys("ctrl+Tab"), check=b.caption, want=lambda t: "Seite start ~ (1/11)" in t),
        field(b, url("/start")),
    ])


# ---------------------------------------------------------------- tabs

def tabs(j):
    url = j.site.url
    returning_user(j)
    b = Browser(j, url("/eins"))
    j.run([
        shows_window(b),
        caption(b, r"^Kivo-Browser -- Seite eins ~ \(1/1\)$", do="waits for the page of the command line"),
        asked(j, "/zwei", "opens a second page", lambda: b.enter(url("/zwei"))),
        caption(b, r"Seite zwei ~ \(2/2\)$"),
        asked(j, "/drei", "opens a third page", lambda: b.enter(url("/drei"))),
        caption(b, r"Seite drei ~ \(3/3\)$"),
        Step("Ctrl+Tab on the last page", "the first page", act=lambda: b.keys("ctrl+Tab"),
             check=b.caption, want=lambda t: t.endswith("Seite eins ~ (1/3)")),
        field(b, url("/eins")),
        Step("Ctrl+Tab", "the second page", act=lambda: b.keys("ctrl+Tab"),
             check=b.caption, want=lambda t: t.endswith("Seite zwei ~ (2/3)")),
        Step("Ctrl+Shift+Tab", "the first page again", act=lambda: b.keys("ctrl+shift+Tab"),
             check=b.caption, want=lambda t: t.endswith("Seite eins ~ (1/3)")),
        Step("Ctrl+Tab", "the second page", act=lambda: b.keys("ctrl+Tab"),
             check=b.caption, want=lambda t: t.endswith("Seite zwei ~ (2/3)")),
        Step("closes it (F12)", "the page used before it (the first one) of two",
             act=lambda: b.keys("F12"), check=b.caption, want=lambda t: t.endswith("Seite eins ~ (1/2)")),
        field(b, url("/eins")),
        Step("reopens the last closed page (Ctrl+U)", "the closed page loaded again, as the last of three",
             act=lambda: (j.site.forget(), b.keys("ctrl+u")),
             check=lambda: j.site.asked("/zwei") and b.caption(),
             want=lambda t: t and t.endswith("Seite zwei ~ (3/3)")),
        field(b, url("/zwei")),
        Step("closes all pages (Ctrl+Shift+F12) and answers the question with Ja",
             "no page left", act=lambda: (b.keys("ctrl+shift+F12"), b.answer("", "alt+j")),
             check=b.caption, want="Kivo-Browser -- keine Seite geladen"),
        field(b, ""),
    ])


# ---------------------------------------------------------------- the end

def the_end(j):
    url = j.site.url
    returning_user(j, options=[("AskForClose", "1"), ("RestoreOpenSites", "1")])
    b = Browser(j, url("/eins"))
    second = {}

    def restart():
        j.site.forget()
        second["b"] = Browser(j)
        return second["b"]

    def restored():
        return j.site.asked("/eins") and j.site.asked("/zwei")

    j.run([
        shows_window(b),
        caption(b, r"Seite eins ~ \(1/1\)$", do="waits for the page of the command line"),
        asked(j, "/zwei", "opens a second page", lambda: b.enter(url("/zwei"))),
        caption(b, r"Seite zwei ~ \(2/2\)$"),
        Step("presses Alt+F4 and answers Nein", "the question, then the window still there",
             act=lambda: (b.keys("alt+F4"), b.answer("", "alt+n")),
             check=lambda: not b.dialogs() and b.running() and b.main_window()),
        Step("presses Alt+F4 and answers Ja", "the program ended",
             act=lambda: (b.keys("alt+F4"), b.answer("", "alt+j")), check=lambda: b.process.poll() == 0),
        Step("looks at the setting file", "both open pages and the typed address saved",
             check=lambda: (j.saved_pages(), list(j.read_settings().get("URLEditList", {}).values())),
             want=lambda s: s[0] == [url("/eins"), url("/zwei")] and url("/zwei") in s[1]),
        Step("starts the browser again", "both saved pages restored",
             act=restart, check=lambda: restored() and second["b"].main_window() and second["b"].caption(),
             want=lambda t: t and re.search(r"Seite (eins|zwei) ~ \([12]/2\)$", t)),
        Step("ends the session (SIGTERM)", "the program ended without a question",
             act=lambda: second["b"].terminate(), check=lambda: second["b"].process.poll() == 0),
        Step("starts the browser once more", "both pages restored again",
             act=restart, check=lambda: restored() and second["b"].main_window() and second["b"].caption(),
             want=lambda t: t and re.search(r"Seite (eins|zwei) ~ \([12]/2\)$", t)),
    ])


# ---------------------------------------------------------------- first start

FIRST_RUN = r"^Erster Start von Kivo-Browser$"
DEFAULT_BROWSER = r"^Standardbrowser$"


class StackWatch:
    """Notes, while it runs, whether two of the given windows were ever shown at once."""

    def __init__(self, browser, patterns):
        import threading
        self.browser, self.patterns, self.stacked, self.running = browser, patterns, [], True
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        while self.running:
            try:
                titles = list(self.browser.windows().values())
            except Exception:
                titles = []
            shown = [p for p in self.patterns if any(re.search(p, t) for t in titles)]
            if len(shown) > 1:
                self.stacked.append(shown)
            time.sleep(0.2)

    def stop(self):
        if self.running:
            self.running = False
            self.thread.join()
        return self.stacked


def first_start(j):
    url = j.site.url
    b = Browser(j, url("/start"))
    watch = StackWatch(b, [FIRST_RUN, DEFAULT_BROWSER])
    second = {}

    def mime_default():
        try:
            with open(os.path.join(j.env["XDG_CONFIG_HOME"], "mimeapps.list")) as f:
                text = f.read()
        except OSError:
            return ""
        match = re.search(r"^x-scheme-handler/http=([^\n]*)", text, re.M)
        return match.group(1) if match else ""

    def restart():
        j.site.forget()
        second["b"] = Browser(j)

    # Where the answering button lies in each dialog (fractions of its inside):
    # "OK" of the first-run dialog, "Ja, natürlich (empfohlen)" of the question.
    buttons = {FIRST_RUN: (0.88, 0.91), DEFAULT_BROWSER: (0.26, 0.60)}

    def answer_until_gone(pattern):
        """Answers the dialog on top until the one named has gone: Enter, and
        when Enter does nothing, a click on the button. While both are stacked
        the default-browser question is on top; the keyboard focus may then
        stay in the window below, and only the mouse answers."""
        end = time.monotonic() + 90
        while b.dialog(pattern) and time.monotonic() < end:
            top_pattern = DEFAULT_BROWSER if b.dialog(DEFAULT_BROWSER) else pattern
            top = b.dialog(top_pattern)
            if not top:
                continue
            before = b.dialogs()
            j.activate(top)
            j.key("Return")
            if wait_until(lambda: b.dialogs() != before, 5):
                continue
            x, y, width, height = j.geometry(top)
            fx, fy = buttons[top_pattern]
            j.click(x + int(width * fx), y + int(height * fy))
            wait_until(lambda: b.dialogs() != before, 5)

    j.run([
        shows_window(b),
        Step("waits", "the first-run dialog", check=lambda: b.dialog(FIRST_RUN)),
        Step("looks at the screen", "the default-browser question not on top of the first-run dialog",
             check=lambda: not b.dialog(DEFAULT_BROWSER), pending="the dialogs one after the other"),
        Step("answers the first-run dialog with OK", "the dialog gone and the answer stored",
             act=lambda: answer_until_gone(FIRST_RUN),
             check=lambda: not b.dialog(FIRST_RUN) and j.setting("Settings", "FirstRun") == "0"),
        Step("answers the default-browser question with 'Ja, natürlich'",
             "the question gone; the browser is the desktop's web browser",
             act=lambda: wait_until(lambda: b.dialog(DEFAULT_BROWSER) or mime_default(), 30)
             and answer_until_gone(DEFAULT_BROWSER),
             check=lambda: not b.dialog(DEFAULT_BROWSER) and mime_default(),
             want=lambda d: d.split(";")[0] == "kivobrowser.desktop"),
        Step("looks back", "never two of these windows on top of each other",
             check=watch.stop, want=[], pending="the dialogs one after the other"),
        Step("ends the browser (SIGTERM)", "the program ended", act=b.terminate, check=lambda: b.process.poll() == 0),
        Step("starts it again", "only the saved pages offered (start mode 4), no first-start question",
             act=restart, check=lambda: second["b"].main_window() and second["b"].dialogs(),
             want=["Kivo-Browser -- Seiten öffnen ..."]),
        Step("opens the offered page (OK)", "the page, and no window but the main window",
             act=lambda: second["b"].answer("Seiten öffnen", "Return"),
             check=lambda: (j.site.asked("/start"), second["b"].caption(), second["b"].dialogs()),
             want=lambda s: s[0] and s[1].endswith("Seite start ~ (1/1)") and not s[2]),
    ])
    watch.stop()


def english_desktop(j):
    """A first start on a desktop in English, no language chosen yet: the
    program speaks English from the first window on."""
    j.env["LANG"] = j.env["LC_ALL"] = "en_US.UTF-8"
    j.write_settings({"Options": {"CheckForStandard": "0", "RestoreOpenSites": "2"}})
    b = Browser(j, j.site.url("/start"))
    any_first_run = r"^(Erster Start von|First start of) Kivo-Browser$"
    j.run([
        shows_window(b),
        Step("waits", "the first-run dialog", check=lambda: b.dialog(any_first_run)),
        Step("looks at it", "its title in English", check=lambda: b.dialog(r"^First start of Kivo-Browser$"),
             pending="the first start takes the desktop's language"),
        Step("answers it with OK", "the dialog gone and the answer stored",
             act=lambda: b.answer(any_first_run, "Return"),
             check=lambda: not b.dialog(any_first_run) and j.setting("Settings", "FirstRun") == "0"),
        Step("opens the options (Ctrl+O)", "the dialog in English", act=lambda: b.keys("ctrl+o"),
             check=lambda: b.dialog(r"^Options$"), pending="the first start takes the desktop's language"),
    ])


# ---------------------------------------------------------------- start modes

def start_modes(j):
    """Each start mode of "Programmstart", each across a restart."""
    url = j.site.url
    returning_user(j, sections={
        "LastURLs": [("Seite eins|||", url("/eins")), ("Seite zwei|||", url("/zwei"))],
        "Groups": [("Group0", "Start|||0|||Erste|||%s|||Zweite|||%s|||" % (url("/gruppe-eins"), url("/gruppe-zwei")))]})
    current = {}

    def start(mode):
        def act():
            if current.get("b"):
                current["b"].terminate()
            settings = j.read_settings()
            settings.setdefault("Options", {})["RestoreOpenSites"] = str(mode)
            settings["Options"]["StartUpGroup"] = "0"
            j.write_settings(settings)
            j.site.forget()
            current["b"] = Browser(j)
            wait_until(current["b"].main_window, 90)
        return act

    def shows(pattern, *paths):
        def check():
            b = current["b"]
            return all(j.site.asked(p) for p in paths) and b.main_window() and re.search(pattern, b.caption())
        return check

    j.run([
        Step("sets mode 1 (saved pages) and starts", "both saved pages", act=start(1),
             check=shows(r"Seite (eins|zwei) ~ \([12]/2\)$", "/eins", "/zwei")),
        Step("sets mode 4 (offer the saved pages) and starts", "the offer of both pages",
             act=start(4), check=lambda: current["b"].dialog(r"^Kivo-Browser -- Seiten öffnen \.\.\. \(2 Seiten\)$")),
        Step("takes both (OK)", "both pages", act=lambda: current["b"].answer("Seiten öffnen", "Return"),
             check=shows(r"Seite (eins|zwei) ~ \([12]/2\)$", "/eins", "/zwei")),
        Step("sets mode 5 (start-up group) and starts", "both pages of the group", act=start(5),
             check=shows(r"Seite gruppe-(eins|zwei) ~ \([12]/2\)$", "/gruppe-eins", "/gruppe-zwei")),
        Step("sets mode 3 (blank page) and starts", "one blank page", act=start(3),
             check=shows(r"^Kivo-Browser -- about:blank ~ \(1/1\)$")),
        Step("sets mode 2 (nothing) and starts", "no page", act=start(2),
             check=shows(r"^Kivo-Browser( -- keine Seite geladen)?$")),
        asked(j, "/danach", "types an address", lambda: current["b"].enter(url("/danach"))),
        Step("looks at the window title", "the typed page as the only one",
             check=lambda: current["b"].caption(), want=lambda t: t.endswith("Seite danach ~ (1/1)")),
        Step("sets mode 0 (start page) and starts", "the start page", act=start(0),
             check=shows(r"Seite heim ~ \(1/1\)$", "/heim"), pending="start mode 0 opens the start page"),
    ])


# ---------------------------------------------------------------- favorites

def favorites(j):
    url = j.site.url
    returning_user(j)
    b = Browser(j, url("/lieblingsseite"))
    second = {}
    folder = os.path.join(j.env["XDG_DATA_HOME"], "Larkwood", "KivoBrowser", "Favorites")

    def stored():
        try:
            names = sorted(os.listdir(folder))
        except OSError:
            return []
        found = []
        for name in names:
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                found.append((name, re.findall(r"^URL=(.*)$", f.read(), re.M)))
        return found

    def restart():
        b.terminate()
        j.site.forget()
        second["b"] = Browser(j)

    j.run([
        shows_window(b),
        caption(b, r"Seite lieblingsseite ~ \(1/1\)$", do="waits for the page"),
        Step("adds the page to the favorites (Ctrl+Alt+F)", "a favorite file with the page's address",
             act=lambda: b.keys("ctrl+alt+f"), check=stored,
             want=[("Seite lieblingsseite.url", [url("/lieblingsseite")])]),
        Step("ends the browser and starts it again", "an empty window",
             act=restart, check=lambda: second["b"].main_window() and second["b"].caption(), want="Kivo-Browser"),
        Step("clicks the favorite in the side panel", "the page opened",
             act=lambda: second["b"].click_side_entry(), check=lambda: j.site.asked("/lieblingsseite")
             and second["b"].caption(), want=lambda t: t and t.endswith("Seite lieblingsseite ~ (1/1)")),
    ])


# ---------------------------------------------------------------- status log

def status_log(j):
    url = j.site.url
    j.site.routes["/mit-popup"] = lambda r: Site.page(
        "Seite mit-popup", "<p>Popup</p>", "<script>window.open('/popup-ziel', '_blank');</script>")
    returning_user(j, settings=[("ShowStatusPageControl", "1")], sections={"Logging": {"Verbose": "1"}})
    b = Browser(j, url("/mit-popup"))
    saved = os.path.join(j.home, "Protokoll.txt")

    def log_text():
        b.click_status_log()
        return j.copied()

    def save_log():
        b.status_log_menu()
        j.key("Return")
        dialog = wait_until(lambda: b.dialog("^Statusmemo speichern$"), 30)
        if not dialog:
            raise JourneyFailed("no save dialog; windows: %r" % b.windows())
        j.activate(dialog)
        j.key("ctrl+a")
        j.type(saved)
        j.key("Return")

    def saved_text():
        try:
            with open(saved, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    j.run([
        shows_window(b),
        Step("opens a page that opens a popup by itself", "the window title telling that it was blocked",
             check=b.caption, want=lambda t: "Seite wurde geblockt" in t, timeout=40),
        Step("looks at the status log", "a line about the blocked popup", check=log_text,
             want=lambda t: "Popup wurde geblock (Count: 1" in t),
        Step("looks at the server", "the popup's page never asked for", check=lambda: not j.site.asked("/popup-ziel")),
        Step("saves the log as a text file (context menu, file dialog)", "the file holding the line",
             act=save_log, check=saved_text, want=lambda t: "Popup wurde geblock (Count: 1" in t),
        Step("looks at the status log", "the line telling where it was saved", check=log_text,
             want=lambda t: ("Logfile %s gespeichert!" % saved) in t),
    ])


# ---------------------------------------------------------------- options

def options(j):
    """Three check boxes, a proxy and the standard search engine changed in the
    options dialog, by keyboard; after a restart all are still set and in effect."""
    url = j.site.url
    j.site.routes["/mit-popup"] = lambda r: Site.page(
        "Seite mit-popup", "<p>Popup</p>", "<script>window.open('/popup-ziel', '_blank');</script>")
    returning_user(j, sections={"Search": [("Andere", url("/andere?q=%s")), ("Suche", url("/suche?q=%s"))]})
    b = Browser(j, url("/start"))
    current = {"b": b}
    proxy = ("127.0.0.1", str(j.site.port))

    def open_options():
        current["b"].keys("ctrl+o")
        dialog = wait_until(lambda: current["b"].dialog("^Optionen$"), 30)
        if not dialog:
            raise JourneyFailed("no options dialog")
        j.activate(dialog)
        return dialog

    def tick_check_boxes():
        # The list of page "Allgemein" follows the tree, which has the focus:
        # "Sicherheitsabfrage beim Beenden" (row 1), "Popups blocken" (row 4),
        # "Eingegebene URLs nicht sichern" (row 16).
        open_options()
        j.key("Tab")
        for row in (1, 4, 16):
            j.key("Home", *(["Down"] * row), "space")

    def type_proxy():
        j.key("shift+Tab")  # back to the tree
        j.type("Proxy")  # its entry, by the first letters
        j.key("Tab", "space", "Tab", "Tab")  # "Proxy aktivieren", past the empty list, into "Rechner:"
        j.type(proxy[0])
        host = j.copied()
        j.key("Tab")
        j.type(proxy[1])
        return host, j.copied()

    def add_and_choose_proxy():
        j.key("alt+h")  # "&Hinzufügen"
        j.key("Tab", "Tab", "Tab", "Down")  # past "Hinzufügen" and "Alle löschen", the chosen proxy: the first

    def choose_search_engine():
        # A click on the first line of the page tree (top left of the dialog)
        # gives the tree the keyboard; the list of proxies would keep the Tab key.
        x, y, _, _ = j.geometry(current["b"].dialog("^Optionen$"))
        j.click(x + 40, y + 18)
        j.type("Suchmaschinen")
        j.key("Tab", "End", "Return")  # the last engine ("Suche"), then OK

    def restart():
        current["b"].terminate()
        j.site.forget()
        current["b"] = Browser(j, url("/start"))
        wait_until(current["b"].main_window, 90)

    def proxied():
        return j.site.seen(lambda r: r["path"] == "http://durch-proxy.example/seite")

    j.run([
        shows_window(b),
        caption(b, r"Seite start ~ \(1/1\)$", do="waits for the page"),
        Step("opens the options (Ctrl+O) and ticks three boxes of 'Allgemein'", "the options dialog",
             act=tick_check_boxes, check=lambda: b.dialog("^Optionen$")),
        Step("looks at the dialog", "all of it on the screen, its buttons within reach",
             check=lambda: j.on_screen(b.dialog("^Optionen$")), pending="every dialog fits the screen"),
        Step("goes to 'Proxy', switches it on and types a proxy", "the proxy in the fields",
             check=type_proxy, want=proxy, timeout=5),
        Step("adds it and chooses it", "the dialog still open", act=add_and_choose_proxy,
             check=lambda: b.dialog("^Optionen$")),
        Step("chooses the other search engine on 'Suchmaschinen' and presses Enter (OK)",
             "the dialog closed and the choices stored",
             act=choose_search_engine,
             check=lambda: not b.dialog("^Optionen$") and j.read_settings().get("Options", {}),
             want=lambda o: o and tuple(o.get(k) for k in ("AskForClose", "BlockPopups", "DontSaveURLs", "UseProxy",
                                                           "SelectedProxy", "StandardSearchEngine"))
             == ("1", "0", "1", "1", "0", "1")),
        Step("ends the browser and starts it again", "the start page", act=restart,
             check=lambda: j.site.asked("/start") and current["b"].caption(), want=lambda t: t and "Seite start" in t),
        Step("opens a page on another server", "the request sent through the proxy",
             act=lambda: current["b"].enter("http://durch-proxy.example/seite"), check=proxied),
        Step("types words", "the chosen search engine asked",
             act=lambda: current["b"].enter("wetter morgen"), check=lambda: j.site.asked("/suche?q=wetter%20morgen")),
        Step("opens a page that opens a popup by itself", "the popup opened (popups are no longer blocked)",
             act=lambda: current["b"].enter(url("/mit-popup")), check=lambda: j.site.asked("/popup-ziel")),
        Step("presses Alt+F4", "the close question; answered with Ja, the program ends",
             act=lambda: (current["b"].keys("alt+F4"), current["b"].answer("", "alt+j")),
             check=lambda: current["b"].process.poll() == 0),
        Step("looks at the setting file", "no typed address saved",
             check=lambda: j.read_settings().get("URLEditList", {}), want={}),
    ])


# ---------------------------------------------------------------- language

def language(j):
    """Switches the language pack to English: menus and dialogs in English at
    once and after a restart (and the pages asked for in English); back to German."""
    url = j.site.url
    returning_user(j)
    current = {"b": Browser(j, url("/start"))}

    def choose(menu_key, title, first_letter):
        def act():
            b = current["b"]
            # The language entry is the last but one of the edit menu.
            b.keys(menu_key)
            j.key("Up", "Up", "Return")
            b.answer(title, first_letter, "Return")
        return act

    def options_title():
        b = current["b"]
        b.keys("ctrl+o")
        title = wait_until(lambda: [t for t in b.dialogs() if t.startswith("Option")], 30)
        j.key("Escape")
        wait_until(lambda: not b.dialogs(), 10)
        return title

    def restart():
        current["b"].terminate()
        j.site.forget()
        current["b"] = Browser(j, url("/start"))
        wait_until(current["b"].main_window, 90)

    def help_page(menu_key, pattern, menu):
        def act():
            j.site.forget()
            current["b"].keys(menu_key, "Return")  # the first entry of the help menu
        return Step("opens '%s', '%s'" % (menu, menu), "the program's help as a page, without the network",
                    act=act, check=lambda: (current["b"].caption(), j.site.paths()),
                    want=lambda s: re.search(pattern, s[0]) and not s[1],
                    pending="a help page shipped with the program")

    def page_language():
        asks = j.site.seen(lambda r: r["path"] == "/start")
        return asks[0]["headers"].get("Accept-Language", "") if asks else None

    j.run([
        shows_window(current["b"]),
        caption(current["b"], r"Seite start ~ \(1/1\)$", do="waits for the page"),
        Step("opens 'Bearbeiten', 'Kivo-Spracheinstellungen', chooses English, OK", "the dialog closed",
             act=choose("alt+b", "^Kivo-Spracheinstellungen$", "E"), check=lambda: not current["b"].dialogs()),
        Step("opens the options (Ctrl+O)", "the dialog in English", check=options_title, want=["Options"], timeout=60),
        Step("ends the browser and starts it again", "the choice stored; the page asked for in English",
             act=restart, check=lambda: (j.setting("Options", "UseLanguage"), page_language()),
             want=lambda s: s[0] == "English" and s[1] is not None and s[1].startswith("en")),
        Step("opens the options (Ctrl+O)", "the dialog in English", check=options_title, want=["Options"], timeout=60),
        help_page("alt+h", r"Help", "Help"),
        Step("opens 'Edit' (the English menu), 'Kivo language settings', chooses Deutsch, OK", "the dialog closed",
             act=choose("alt+e", "^Kivo language settings$", "D"), check=lambda: not current["b"].dialogs()),
        Step("opens the options (Ctrl+O)", "the dialog in German", check=options_title, want=["Optionen"], timeout=60),
        help_page("alt+h", r"Hilfe", "Hilfe"),
    ])


JOURNEYS = {
    "typing": typing,
    "tabs": tabs,
    "end": the_end,
    "firststart": first_start,
    "englishdesktop": english_desktop,
    "startmodes": start_modes,
    "favorites": favorites,
    "statuslog": status_log,
    "options": options,
    "language": language,
}

if __name__ == "__main__":
    sys.exit(main(JOURNEYS))
