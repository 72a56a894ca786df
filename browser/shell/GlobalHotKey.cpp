/*
 * Grabs one key combination on the X11 root window and reports its presses as a signal carrying
 * the registration's id. Register looks up the key code, grabs it once per lock-key combination
 * and installs the native event filter; Unregister releases exactly the masks stored in m_grabbed.
 * m_keyCode and m_root are shared between grabbing, filtering and releasing, so they must not
 * change while grabs are held.
 */
#include "browser/shell/GlobalHotKey.h"

#include "browser/settings/LanguagePack.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

// Function key symbols are consecutive, so adding the hot key number gives the key: 0xffbe + 10 =
// 0xffc8 is F11.
constexpr xcb_keysym_t kKeysymF1 = 0xffbe;
constexpr xcb_keysym_t kKeysymNumLock = 0xff7f;
constexpr uint16_t kRequired = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;  // Ctrl + Alt

// Returns null on platforms other than xcb and when there is no application object, as may be the
// case during shutdown; callers have to test for it.
xcb_connection_t* Connection()
{
    if (!TGlobalHotKey::IsSupported())
        return nullptr;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The modifier bit that NumLock sets on this server (Mod2 on most).
uint16_t NumLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols)
{
    uint16_t mask = XCB_MOD_MASK_2;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> numLock(xcb_key_symbols_get_keycode(symbols, kKeysymNumLock),
                                                                 &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &std::free);
    if (!numLock || !mapping)
        return mask;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The reply is a table of eight rows, one per modifier bit, each perModifier codes wide. With
    // 4 codes per row, a NumLock code at index 17 lies in row 4 and gives 1 << 4 = 16, which is
    // Mod2. Unused slots hold 0 and are skipped; the NumLock code list ends with XCB_NO_SYMBOL.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[modifier * perModifier + k];
            for (const xcb_keycode_t* n = numLock.get(); code != 0 && *n != XCB_NO_SYMBOL; ++n) {
                if (*n == code)
                    return static_cast<uint16_t>(1u << modifier);
            }
        }
    }
    return mask;
}

}  // namespace

TGlobalHotKey::TGlobalHotKey(Kivo::TLogSink log, QObject* parent)
    : QObject(parent)
    , m_log(std::move(log))
{
}

TGlobalHotKey::~TGlobalHotKey()
{
    Unregister();
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TGlobalHotKey::IsSupported()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QString TGlobalHotKey::UnavailableReason()
{
    return IsSupported() ? QString() : LanguagePack().Format(822, {QGuiApplication::platformName()});
}

int TGlobalHotKey::Register(int hotKey)
{
    // The old grabs must go before m_keyCode and m_root are overwritten, since releasing them
    // needs the old values. An out-of-range number therefore also removes the earlier key.
    Unregister();
    if (hotKey < 0 || hotKey > MaxHotKey)
        return 0;
    xcb_connection_t* connection = Connection();
    if (!connection) {
        // The exchange sets the flag even without a log sink, so repeated attempts report the
        // reason at most once.
        if (!std::exchange(m_unsupportedLogged, true) && m_log)
            m_log(UnavailableReason(), false);
        return 0;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    if (!screen.data)
        return 0;
    m_root = screen.data->root;

    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(connection),
                                                                                 &xcb_key_symbols_free);
    if (!symbols)
        return 0;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols.get(), kKeysymF1 + static_cast<xcb_keysym_t>(hotKey)), &std::free);
    if (!codes || *codes == XCB_NO_SYMBOL)
        return 0;
    m_keyCode = *codes;
    const uint16_t numLock = NumLockMask(connection, symbols.get());

    const QString keyName = QStringLiteral("Ctrl+Alt+F%1").arg(hotKey + 1);
    bool refused = false;
    // X11 matches a grab against the exact modifier state, so each lock-key state needs its own.
    // Ctrl+Alt is 4 | 8 = 12; with NumLock on Mod2 (16) and CapsLock (2) the masks are 12, 28, 14
    // and 30.
    for (const uint16_t extra : {uint16_t(0), numLock, uint16_t(XCB_MOD_MASK_LOCK), uint16_t(numLock | XCB_MOD_MASK_LOCK)}) {
        const uint16_t modifiers = kRequired | extra;
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, m_root, modifiers, m_keyCode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // The check waits for the server's reply, so a refusal is known here and belongs to this
        // mask. The other masks are still tried.
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            // BadAccess: another client holds this key.
            refused = true;
            std::free(error);
            continue;
        }
        m_grabbed.push_back(modifiers);
    }
    xcb_flush(connection);
    if (refused && m_log)
        m_log(LanguagePack().Format(823, {keyName}), true);
    // A partly granted key counts as registered; it fails when not one mask was granted.
    if (m_grabbed.empty())
        return 0;
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    // Each registration gets a new id, so a press can be told apart from one of an earlier
    // registration.
    m_id = m_nextId++;
    return m_id;
}

void TGlobalHotKey::Unregister()
{
    // Clearing the id first makes the event filter ignore presses that are still queued after the
    // release.
    m_id = 0;
    if (m_grabbed.empty())
        return;
    if (xcb_connection_t* connection = Connection()) {
        for (const unsigned short modifiers : m_grabbed)
            xcb_ungrab_key(connection, m_keyCode, m_root, modifiers);
        xcb_flush(connection);
    }
    m_grabbed.clear();
}

bool TGlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_id == 0 || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client and is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    // Testing just the required bits lets NumLock and CapsLock vary, matching the four grabs.
    if (press->detail != m_keyCode || (press->state & kRequired) != kRequired)
        return false;
    Q_EMIT Pressed(m_id);
    return true;
}
