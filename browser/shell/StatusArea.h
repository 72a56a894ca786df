#pragma once

// The status area at the bottom of the main window: its visibility, the log's
// context menu (font, save) and the saving of the log.

#include <QObject>
#include <QString>

class IDialogService;
class QPoint;
class QSplitter;
class QTabWidget;
class QWidget;
class TStatusLog;
class TStatusMemo;
class TXIniClass;

class TStatusArea : public QObject {
    Q_OBJECT
public:
    struct TWidgets {
        QWidget* StatusPanel;
        QTabWidget* StatusPageControl;
        TStatusMemo* StatusMemo;
        QSplitter* Splitter;  // between the pages and the status area
    };

    TStatusArea(const TWidgets& widgets, TStatusLog& log, IDialogService& dialogs, TXIniClass& settings,
                QWidget* dialogParent);

    void SetVisible(bool visible);
    bool IsShown() const;
    // "Programmstatus anzeigen": first tab, visibility toggled.
    void Toggle();
    void ApplyFont(const QString& name, int size);

    // Writes the log, newest line first; logs text 218 or 219.
    bool SaveLogAsTXT(const QString& fileName);
    // The context menu entries.
    void ShowPopupMenu(const QPoint& position);
    void ChooseFont();
    void SetFontAsStandard();
    void SaveFromDialog();

Q_SIGNALS:
    void JumpToUrl(const QString& address);
    // The font of the log became the standard: the settings are to be stored.
    void StandardFontChanged();

private:
    TWidgets m_widgets;
    TStatusLog& m_log;
    IDialogService& m_dialogs;
    TXIniClass& m_settings;
    QWidget* m_dialogParent;
    bool m_sized = false;
};
