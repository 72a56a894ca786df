#pragma once

// The program's desktop entries ("kivobrowser.desktop") in the start menu
// (~/.local/share/applications), the autostart folder (~/.config/autostart)
// and on the desktop, and its registration as the default web browser.

#include <QObject>
#include <QString>

#include <functional>

class IDesktopServices;

class TDesktopShortcuts : public QObject {
    Q_OBJECT
public:
    enum class TPlace { StartMenu, Autostart, Desktop };

    static constexpr const char* EntryName = "kivobrowser.desktop";

    // program: the executable the entries start.
    explicit TDesktopShortcuts(QString program, QObject* parent = nullptr);

    QString FileOf(TPlace place) const;
    bool Exists(TPlace place) const;
    // Writes or removes the entry; true when the place is as asked afterwards.
    bool Set(TPlace place, bool present);
    // The text of the entry: the program quoted as the desktop entry rules ask.
    QString EntryText() const;

    // Writes the start menu entry and runs "xdg-settings set default-web-browser"
    // with it through `desktop`; `done` gets whether that succeeded, once the tool
    // has ended.
    void RegisterAsStandardBrowser(IDesktopServices& desktop, std::function<void(bool)> done);

private:
    QString m_program;
};
