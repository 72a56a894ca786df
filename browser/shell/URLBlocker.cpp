/*
 * Decides whether an address is blocked, reports blocked pages and popups, and runs the commands
 * that change the blocking settings. CheckForBlockedURLs is the entry for pages: it asks the
 * setting, then a one-time pass, then the prepared patterns, and hands a hit to ThisURLWasBlocked.
 * Popups are judged elsewhere and only reported here. The settings object is the shared state:
 * commands and dialogs change it directly, and the next check picks up a changed pattern list by
 * itself.
 */
#include "browser/shell/URLBlocker.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/BlockURLForm.h"
#include "browser/shell/CaptionFlash.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/EditBlockForm.h"

#include <QAction>
#include <QLabel>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QStatusBar>
#include <QUrl>

namespace {

const QString kSoundSource = QStringLiteral("qrc:/sounds/BlockSound.wav");

}  // namespace

// The window becomes the QObject parent and so owns the blocker. Settings and dialogs are kept as
// references and must outlive it.
TURLBlocker::TURLBlocker(const TParts& parts, TXIniClass& settings, IDialogService& dialogs, Kivo::TLogSink log,
                         std::function<void()> saveSettings)
    : QObject(parts.Window)
    , m_parts(parts)
    , m_settings(settings)
    , m_dialogs(dialogs)
    , m_log(std::move(log))
    , m_saveSettings(std::move(saveSettings))
{
    // The panes have to exist before ApplySettings runs at the end, since it writes the counts
    // into them.
    m_blockedCountPane = AddCounterPane("BlockedCountPane", 334);
    m_blockedPopupsCountPane =
        AddCounterPane("BlockedPopupsCountPane", 335);

    const TActionBinding<TURLBlocker> handlers[] = {
        {"EnableBlockingAction", &TURLBlocker::EnableBlockingActionExecute},
        {"BlockPopupsAction", &TURLBlocker::BlockPopupsActionExecute},
        {"BlockThisURLAction", &TURLBlocker::BlockThisURLActionExecute},
        {"DontBlockThisURLAction", &TURLBlocker::DontBlockThisURLActionExecute},
        {"EditBlackWhiteListAction", &TURLBlocker::EditBlackWhiteListActionExecute},
        {"ShowLastBlockedWinAction", &TURLBlocker::ShowLastBlockedWinActionExecute},
    };
    m_parts.Actions->Bind(this, handlers);
    // Nothing has been blocked yet in this run; ThisURLWasBlocked enables the command once it has
    // an address to show.
    Action("ShowLastBlockedWinAction")->setEnabled(false);
    ApplySettings();
}

TURLBlocker::~TURLBlocker() = default;

void TURLBlocker::ApplyTexts()
{
    m_blockedCountPane->setToolTip(LangText(334));
    m_blockedPopupsCountPane->setToolTip(LangText(335));
}

QAction* TURLBlocker::Action(const char* name) const
{
    return m_parts.Actions->Action(QString::fromLatin1(name));
}

QLabel* TURLBlocker::AddCounterPane(const char* name, int hintNumber)
{
    auto* pane = new QLabel(m_parts.StatusBar);
    pane->setObjectName(QString::fromLatin1(name));
    pane->setToolTip(LangText(hintNumber));
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Room for about five digits from the start, so the status bar doesn't shift while a count
    // grows from 9 to 10 or 99 to 100.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    m_parts.StatusBar->addPermanentWidget(pane);
    return pane;
}

void TURLBlocker::ApplySettings()
{
    Action("EnableBlockingAction")->setChecked(m_settings.BlockURLs);
    Action("BlockPopupsAction")->setChecked(m_settings.BlockPopups);
    m_blockedCountPane->setText(QString::number(m_settings.BlockedCount));
    m_blockedPopupsCountPane->setText(QString::number(m_settings.BlockedPopupsCount));
}

const TBlockPatternList& TURLBlocker::Patterns()
{
    // While the settings' list is untouched both lists share their data, and
    // this test costs nothing; a changed list is prepared once.
    const QStringList& current = m_settings.BlockedURLs;
    // Comparing the data pointers is reliable because m_preparedFrom holds a share of the list:
    // any change to the settings' list must first detach it, which gives it other data.
    if (m_preparedFrom.constBegin() != current.constBegin() || m_preparedFrom.size() != current.size()) {
        if (m_preparedFrom != current)
            m_patterns.SetPatterns(current);
        // Taken over even when the contents were equal, so that the two lists share data again and
        // the next call passes the quick test.
        m_preparedFrom = current;
    }
    return m_patterns;
}

bool TURLBlocker::CheckForBlockedURLs(IWebView* view, const QString& address)
{
    bool blocked = false;
    Kivo::Guarded(m_log, "TBrowserList.CheckForBlockedURLs", [&] {
        // The order matters: with blocking off, neither the pass nor the list is touched, and a
        // pass is tried before the patterns because its address is normally one they match.
        if (!m_settings.BlockURLs || TakePass(view, address) || !Patterns().Matches(address))
            return;
        ThisURLWasBlocked(address, view ? view->Title() : QString());
        blocked = true;
    });
    return blocked;
}

bool TURLBlocker::TakePass(IWebView* view, const QString& address)
{
    // A pass without a recorded view fits any view, but a check without a view never uses one up.
    if (!m_pass.Armed || !view || (m_pass.View && m_pass.View != view))
        return false;
    // The engine may report the address in a slightly different form than the one stored. With
    // these options the paths "/a/../b/" and "/b" compare equal.
    constexpr auto form = QUrl::StripTrailingSlash | QUrl::NormalizePathSegments;
    if (QUrl(address).adjusted(form) != m_pass.Url.adjusted(form))
        return false;
    // Cleared on use, so the same address is checked against the patterns again on its next
    // navigation. A mismatch above leaves the pass armed.
    m_pass = {};
    return true;
}

void TURLBlocker::ThisURLWasBlocked(const QString& address, const QString& parentTitle)
{
    // Counted before the guarded part, so the block is counted even if reporting it fails.
    ++m_settings.BlockedCount;
    Kivo::Guarded(m_log, "TMainForm.ThisURLWasBlocked", [&] {
        m_blockedCountPane->setText(QString::number(m_settings.BlockedCount));
        QString detail;
        if (!address.isEmpty())
            detail += QStringLiteral("URL: ") + address + QStringLiteral(" -- ");
        if (!parentTitle.isEmpty())
            detail += LangText(241) + QStringLiteral(": ") + parentTitle + QStringLiteral(" -- ");
        // Cuts the last " -- ", four characters. Address "x" and title "T" give "URL: x -- ", the
        // caption, ": T -- ", of which only the separator in the middle remains. With both empty
        // there is nothing to cut and the text stays empty.
        detail.chop(4);
        m_lastBlockedURL = address;
        Action("ShowLastBlockedWinAction")->setEnabled(!m_lastBlockedURL.isEmpty());
        if (m_settings.Verbose)
            m_log(LangText(242) + QStringLiteral(" (Count: ") + QString::number(m_settings.BlockedCount)
                      + QStringLiteral("' - URL: '") + address + QStringLiteral("' - ParentSiteName: '") + parentTitle
                      + QStringLiteral("')"),
                  false);
        ShowBlocked(LangText(242) + QStringLiteral(" (") + detail + QLatin1Char(')'));
        if (m_settings.BlockSound)
            PlayBlockSound();
    });
}

void TURLBlocker::ThisPopupWasBlocked(const QString& parentTitle)
{
    ++m_settings.BlockedPopupsCount;
    Kivo::Guarded(m_log, "TMainForm.ThisPopupWasBlocked", [&] {
        m_blockedPopupsCountPane->setText(QString::number(m_settings.BlockedPopupsCount));
        // No address is known here, so m_lastBlockedURL keeps the last blocked page and popups
        // can't be reopened by the command.
        ShowBlocked(LangText(242));
        if (m_settings.Verbose)
            m_log(QStringLiteral("Popup wurde geblock (Count: ") + QString::number(m_settings.BlockedPopupsCount)
                      + QStringLiteral("' - ParentSiteName: '") + parentTitle + QStringLiteral("')"),
                  false);
        if (m_settings.BlockPopupSound)
            PlayBlockSound();
    });
}

void TURLBlocker::ShowBlocked(const QString& text)
{
    m_parts.StatusPane->setText(text);
    m_parts.Flash->Flash(text, LangText(242));
    // Paints at once instead of waiting for the event loop, so the message is visible even if work
    // continues after this call.
    m_parts.StatusPane->repaint();
}

void TURLBlocker::PlayBlockSound()
{
    // Silent where no audio output exists; the effect plays on its own.
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    // Created on first use and kept for later blocks. The device test above runs each time, so
    // sound starts working once an output appears.
    if (!m_sound) {
        m_sound = new QSoundEffect(this);
        m_sound->setSource(QUrl(kSoundSource));
    }
    m_sound->play();
}

// ---------------------------------------------------------------- commands

void TURLBlocker::EnableBlockingActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.EnableBlockingActionExecute", [&] {
        // The setting is the source of truth: it is flipped and then pushed to the action, so both
        // agree whether or not the trigger already toggled the check mark.
        m_settings.BlockURLs = !m_settings.BlockURLs;
        Action("EnableBlockingAction")->setChecked(m_settings.BlockURLs);
    });
}

void TURLBlocker::BlockPopupsActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.BlockPopupsActionExecute", [&] {
        m_settings.BlockPopups = !m_settings.BlockPopups;
        Action("BlockPopupsAction")->setChecked(m_settings.BlockPopups);
    });
}

void TURLBlocker::BlockThisURLActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.BlockThisURLActionExecute", [&] {
        const IWebView* view = m_parts.Pages->GetActive();
        if (!view)
            return;
        TBlockURLForm::Ask(m_parts.Window, view->Url().toString(), [this](const QString& pattern) {
            // The answer gets a guard of its own, which also covers it if it arrives after the
            // outer one has ended. It captures only this, no local of the command.
            Kivo::Guarded(m_log, "TMainForm.BlockThisURLActionExecute", [&] {
                // Added without a search for duplicates, which is why
                // DontBlockThisURLActionExecute goes through the whole list.
                m_settings.BlockedURLs.append(pattern);
                m_saveSettings();
            });
        });
    });
}

void TURLBlocker::DontBlockThisURLActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.DontBlockThisURLActionExecute", [&] {
        const IWebView* view = m_parts.Pages->GetActive();
        const QString address = view ? view->Url().toString() : QString();
        const QString upper = address.toUpper();
        bool found = false;
        bool removed = false;
        QStringList& patterns = m_settings.BlockedURLs;
        // The index moves on only when an entry stays. With A, B, A and the page A, a Yes at index
        // 0 moves B there; B is skipped and the second A is asked about at index 1. Without a page
        // the loop doesn't run.
        for (qsizetype i = 0; view && i < patterns.size();) {
            // Whole texts are compared, ignoring case; an entry that is not equal to the page's
            // address is not offered, even if it matches it as a pattern.
            if (patterns[i].toUpper() != upper) {
                ++i;
                continue;
            }
            found = true;
            const auto answer = m_dialogs.ShowDialogBox(
                m_parts.Window, m_parts.Window->windowTitle(),
                LanguagePack().Format(336, {address}),
                TDialogType::Question, QMessageBox::Yes | QMessageBox::No);
            if (answer == QMessageBox::Yes) {
                patterns.removeAt(i);
                removed = true;
            } else {
                ++i;
            }
        }
        // Saved once after the loop, however many entries were removed.
        if (removed)
            m_saveSettings();
        // Answering No still counts as found, so this message appears only when no entry equals
        // the address or no page is open.
        if (!found)
            m_dialogs.ShowDialogBox(m_parts.Window, m_parts.Window->windowTitle(),
                                    LangText(337),
                                    TDialogType::Information, QMessageBox::Ok);
    });
}

void TURLBlocker::EditBlackWhiteListActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.EditBlackWhiteListActionExecute", [&] {
        const TEditBlockForm::TValues values{m_settings.BlockURLs, m_settings.BlockSound, m_settings.BlockedURLs};
        TEditBlockForm::Ask(m_parts.Window, values, m_settings.BlockedCount,
                            [this](const TEditBlockForm::TValues& result) {
                                Kivo::Guarded(m_log, "TMainForm.EditBlackWhiteListActionExecute", [&] {
                                    m_settings.BlockSound = result.BlockSound;
                                    m_settings.BlockURLs = result.BlockURLs;
                                    Action("EnableBlockingAction")->setChecked(m_settings.BlockURLs);
                                    Action("BlockPopupsAction")->setChecked(m_settings.BlockPopups);
                                    // Replaces the whole list. The next check sees other data and
                                    // prepares the patterns again only if the contents differ.
                                    m_settings.BlockedURLs = result.Patterns;
                                    m_saveSettings();
                                });
                            });
    });
}

void TURLBlocker::ShowLastBlockedWinActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ShowLastBlockedWinActionExecute", [&] {
        // The command is disabled in this state, but the method is public and can be called
        // directly.
        if (m_lastBlockedURL.isEmpty())
            return;
        // The view is known only afterwards; an engine that asks at once finds
        // the pass armed for any view.
        m_pass = {true, TBrowserList::AddressToUrl(m_lastBlockedURL), nullptr};
        IWebView* view = m_parts.Pages->AddNewBrowserInstance(m_lastBlockedURL, false, -1, true);
        // Without a view the pass is withdrawn, or a later page could use it. If it is still
        // armed, it is tied to the new view; if the engine already used it during the call, it
        // must stay cleared.
        if (!view)
            m_pass = {};
        else if (m_pass.Armed)
            m_pass.View = view;
    });
}
