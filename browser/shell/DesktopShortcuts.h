#pragma once

// The program's desktop entries: its shortcuts "Kivo-Browser.desktop" in the
// start menu (~/.local/share/applications), the autostart folder
// (~/.config/autostart) and on the desktop; and its registration as the
// default web browser: the hidden handler entry "kivobrowser.desktop" named
// in [Default Applications] of the user's mimeapps.list. Only per-user files
// are written, and only entries of this program are ever removed.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class IDesktopServices;

class TDesktopShortcuts : public QObject {
    Q_OBJECT
public:
    enum class TPlace { StartMenu, Autostart, Desktop };

    // The handler entry the default program lists name.
    static constexpr const char* HandlerName = "kivobrowser.desktop";
    // The shortcut entries (the application title).
    static constexpr const char* ShortcutName = "Kivo-Browser.desktop";
    // The key that marks an entry as written by this program.
    static constexpr const char* MarkerKey = "X-Kivo-Browser-Entry";

    // The types the handler entry is the default for.
    static const QStringList& HandledTypes();
    // An argument of Exec quoted as the desktop entry rules ask.
    static QString QuotedExecArgument(const QString& argument);

    // program: the executable the entries start.
    explicit TDesktopShortcuts(QString program, QObject* parent = nullptr);

    QString FileOf(TPlace place) const;
    // The shortcut is there and is one of ours.
    bool Exists(TPlace place) const;
    // Writes or removes the shortcut; true when the place is as asked
    // afterwards. A file of that name that is not ours is neither removed nor
    // overwritten.
    bool Set(TPlace place, bool present);
    // The text of a shortcut entry.
    // The lines of both entries that start the browser.
    QString LaunchLines() const;
    QString EntryText() const;

    // The handler entry and its text (hidden from menus, %u for the address).
    QString HandlerFile() const;
    QString HandlerText() const;

    // The handler entry is ours with the current program, and the lists the
    // desktop consults name it first for http and text/html.
    bool IsStandardBrowser() const;
    // Drops this program's handler from every entry of the user's lists and
    // removes its handler entry; entries of other programs stay.
    void CleanUpPreviousRegistry() const;
    // Writes the handler entry and makes it the user's default for the
    // handled types; `done` gets whether that succeeded. The desktop's menu
    // cache is told afterwards (it does not decide the result).
    void RegisterAsStandardBrowser(IDesktopServices& desktop, std::function<void(bool)> done);
    bool Register() const;

private:
    bool WriteEntry(const QString& fileName, const QString& text, bool executable) const;
    static bool IsOurs(const QString& fileName);

    QString m_program;
};
