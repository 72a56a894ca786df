/*
 * Ties the log's text view to the panel that holds it and the splitter that sizes it. A log line
 * that asks to be seen arrives as a signal and brings up the first tab and the panel. The context
 * menu leads to font choice and saving, and the outcome of a save goes back into the same log. A
 * chosen font stays in the view alone until it is made the standard, which copies it to the
 * settings and signals that they need storing.
 */
#include "browser/shell/StatusArea.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/DialogService.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/StatusLog.h"
#include "browser/shell/StatusMemo.h"

#include <QDir>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>

TStatusArea::TStatusArea(const TWidgets& widgets, TStatusLog& log, IDialogService& dialogs, TXIniClass& settings,
                         QWidget* dialogParent)
    : QObject(dialogParent)
    , m_widgets(widgets)
    , m_log(log)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_dialogParent(dialogParent)
{
    m_widgets.StatusMemo->Attach(&m_log);
    m_widgets.StatusMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_widgets.StatusMemo, &TStatusMemo::JumpToUrl, this, &TStatusArea::JumpToUrl);
    connect(m_widgets.StatusMemo, &QWidget::customContextMenuRequested, this, &TStatusArea::ShowPopupMenu);
    connect(&m_log, &TStatusLog::ShowRequested, this, [this] {
        m_widgets.StatusPageControl->setCurrentIndex(0);
        SetVisible(true);
    });
    // Extra height goes to the pages when the window grows; the status area keeps its own.
    m_widgets.Splitter->setStretchFactor(0, 1);
    m_widgets.Splitter->setStretchFactor(1, 0);
    m_widgets.StatusPanel->setVisible(false);
}

void TStatusArea::SetVisible(bool visible)
{
    m_widgets.StatusPanel->setVisible(visible);
    if (visible && !m_sized) {
        // The first showing gives the log a strip of the window, not half of it.
        m_sized = true;
        const int total = m_widgets.Splitter->height();
        // A splitter 900 high gives 740 and 160; one 300 high gives 200 and 100.
        const int strip = qMin(160, total / 3);
        m_widgets.Splitter->setSizes({total - strip, strip});
    }
}

bool TStatusArea::IsShown() const
{
    // Asks for the panel's own hidden flag: isVisible() would also be false while the main window
    // is not shown, and Toggle would then go the wrong way.
    return !m_widgets.StatusPanel->isHidden();
}

void TStatusArea::Toggle()
{
    m_widgets.StatusPageControl->setCurrentIndex(0);
    SetVisible(!IsShown());
}

void TStatusArea::ApplyFont(const QString& name, int size)
{
    QFont font(name, size);
    font.setStyleHint(QFont::Monospace);
    m_widgets.StatusMemo->setFont(font);
}

bool TStatusArea::SaveLogAsTXT(const QString& fileName)
{
    try {
        m_log.SaveToFile(fileName);
        // Added after the write, so the saved file does not contain its own success message.
        m_log.Add(LanguagePack().Format(218, {fileName}), false);
        return true;
    } catch (const std::exception& e) {
        // Logged as an error, so depending on the log's settings it may beep and bring this area
        // into view.
        m_log.Add(LanguagePack().Format(219, {fileName, QString::fromUtf8(e.what())}), true);
        return false;
    }
}

void TStatusArea::ShowPopupMenu(const QPoint& position)
{
    auto* menu = new QMenu(m_dialogParent);
    // popup() returns at once, so the menu must outlive this method and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(LangText(193)), &QAction::triggered, this, &TStatusArea::ChooseFont);
    connect(menu->addAction(LangText(194)), &QAction::triggered, this, &TStatusArea::SetFontAsStandard);
    menu->addSeparator();
    connect(menu->addAction(LangText(195)), &QAction::triggered, this, &TStatusArea::SaveFromDialog);
    menu->popup(m_widgets.StatusMemo->viewport()->mapToGlobal(position));
}

void TStatusArea::ChooseFont()
{
    // Without a font from the dialog the current one stays.
    if (const auto font = m_dialogs.ChooseFont(m_dialogParent, m_widgets.StatusMemo->font(), 6, 24))
        m_widgets.StatusMemo->setFont(*font);
}

void TStatusArea::SetFontAsStandard()
{
    m_settings.StatusFontName = m_widgets.StatusMemo->font().family();
    m_settings.StatusFontSize = m_widgets.StatusMemo->font().pointSize();
    Q_EMIT StandardFontChanged();
}

void TStatusArea::SaveFromDialog()
{
    const QString fileName =
        m_dialogs.AskSaveFileName(m_dialogParent, LangText(333), QDir::homePath());
    if (!fileName.isEmpty())
        SaveLogAsTXT(fileName);
}
