#pragma once

// The global hot key Ctrl+Alt+F(n+1) that brings the main window back from
// anywhere on the desktop. It exists on X11 only: the key is grabbed on the
// root window in every combination with NumLock and CapsLock, and its presses
// arrive through a native event filter. A grab refused because another client
// holds the key is logged. Elsewhere (Wayland, offscreen) registering logs once
// that the key is unavailable.
//
// Many Xorg desktops keep Ctrl+Alt+F1 … F12 for switching to a console: there
// the key never reaches the browser.

#include "browser/shell/ExceptionReport.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include <vector>

class TGlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr int FirstHotKeyId = 1;
    static constexpr int MaxHotKey = 10;  // "HotKey" 0 … 10: F1 … F11

    explicit TGlobalHotKey(Kivo::TLogSink log, QObject* parent = nullptr);
    ~TGlobalHotKey() override;

    // Whether this desktop session can have a global hot key at all.
    static bool IsSupported();
    // Why not, as shown to the user; empty where it is supported.
    static QString UnavailableReason();

    // Removes any earlier key, then grabs Ctrl+Alt+F(hotKey + 1). Returns the
    // id of the new registration, 0 when nothing was registered.
    int Register(int hotKey);
    void Unregister();
    // The id of the registration in force; 0 when none.
    int Id() const { return m_id; }
    // Keys grabbed (one per modifier combination that the server granted).
    int GrabbedCount() const { return static_cast<int>(m_grabbed.size()); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // The hot key with that id was pressed (WMHotKey).
    void Pressed(int id);

private:
    Kivo::TLogSink m_log;
    int m_id = 0;
    int m_nextId = FirstHotKeyId;
    bool m_filterInstalled = false;
    bool m_unsupportedLogged = false;
    unsigned char m_keyCode = 0;
    unsigned int m_root = 0;
    std::vector<unsigned short> m_grabbed;  // modifier masks
};
