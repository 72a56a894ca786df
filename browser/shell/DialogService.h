#pragma once

// The program's message boxes. Every question goes through this service, so
// that tests answer it without a window.

#include <QFont>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

enum class TDialogType { Warning, Error, Information, Question };
enum class TFileQuestion { Open, Save };

// A name and password asked for in one box; the name comes prefilled.
struct TLoginQuestion {
    QString Caption;
    QString Text;
    QString UserLabel;
    QString PasswordLabel;
    QString User;
};
struct TLoginAnswer {
    QString User;
    QString Password;
};
// The check boxes of the first-run dialog as it closed.
struct TFirstRunAnswer {
    bool DisableScriptErrorWins = true;
    bool AutoHideSideChannel = true;  // the side panel unpinned
};

class IDialogService {
public:
    virtual ~IDialogService() = default;
    // A modal box centred on the parent; returns the button pressed.
    virtual QMessageBox::StandardButton ShowDialogBox(QWidget* parent, const QString& caption, const QString& text,
                                                      TDialogType type, QMessageBox::StandardButtons buttons) = 0;
    // The box with the check box "Einstellung für jede Datei verwenden"; remember
    // becomes its state.
    virtual QMessageBox::StandardButton AskWithRemember(QWidget* parent, const QString& caption, const QString& text,
                                                        TDialogType type, QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultAnswer,
                                                        bool& remember) = 0;
    // The check list of TMultiSelectForm, all checked at first; the indices of
    // the checked entries, or none when the user cancelled.
    virtual std::optional<QList<int>> SelectEntries(QWidget* parent, const QString& caption,
                                                    const QStringList& entries) = 0;
    // The save dialog; empty when cancelled.
    virtual QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& folder) = 0;
    // A folder chosen in the folder dialog; empty when cancelled.
    virtual QString AskFolder(QWidget* parent, const QString& caption, const QString& folder) = 0;
    // The font dialog limited to the sizes given; none when cancelled.
    virtual std::optional<QFont> ChooseFont(QWidget* parent, const QFont& font, int minSize, int maxSize) = 0;
    // A line of text asked for under a label shown as plain text; none when cancelled.
    virtual std::optional<QString> AskText(QWidget* parent, const QString& caption, const QString& label,
                                           const QString& text) = 0;
    // The open or save dialog for files of the filter ("Name (*.ext)"); empty
    // when cancelled.
    virtual QString AskFileName(QWidget* parent, TFileQuestion question, const QString& caption,
                                const QString& filter)
    {
        (void)parent, (void)question, (void)caption, (void)filter;
        return {};
    }
    // Several files chosen in the open dialog, in chosen order; empty when cancelled.
    virtual QStringList AskOpenFileNames(QWidget* parent, const QString& caption, const QString& filter)
    {
        (void)parent, (void)caption, (void)filter;
        return {};
    }
    // A login box (the password hidden as typed); none when cancelled.
    virtual std::optional<TLoginAnswer> AskLogin(QWidget* parent, const TLoginQuestion& question)
    {
        (void)parent, (void)question;
        return std::nullopt;
    }
    // The first-run dialog, modal to its window but not waited for: done gets
    // the answer when it closes.
    virtual void ShowFirstRun(QWidget* parent, std::function<void(const TFirstRunAnswer&)> done)
    {
        (void)parent, (void)done;
    }
    // The save dialog with a choice of filters ("Name (*.ext)"); filter is the
    // index of the one chosen. Empty when cancelled.
    virtual QString AskSaveFileNameAndFilter(QWidget* parent, const QString& caption, const QStringList& filters,
                                             const QString& suggested, int& filter)
    {
        (void)parent, (void)caption, (void)filters, (void)suggested, (void)filter;
        return {};
    }
    // The print dialog for the printer; false when cancelled.
    virtual bool AskPrinter(QWidget* parent, QPrinter& printer)
    {
        (void)parent, (void)printer;
        return false;
    }
    // The page setup dialog for the printer; false when cancelled.
    virtual bool AskPageSetup(QWidget* parent, QPrinter& printer)
    {
        (void)parent, (void)printer;
        return false;
    }
    // The print preview; paint draws every page onto the printer it is given
    // (the preview's own, or the printer chosen to print from the preview).
    virtual void ShowPrintPreview(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter*)>& paint)
    {
        (void)parent, (void)printer, (void)paint;
    }
    // A whole number from minimum to maximum; none when cancelled.
    virtual std::optional<int> AskNumber(QWidget* parent, const QString& caption, const QString& label, int value,
                                         int minimum, int maximum)
    {
        (void)parent, (void)caption, (void)label, (void)value, (void)minimum, (void)maximum;
        return std::nullopt;
    }
    // "Standardbrowser", shown modal to its window without waiting for it:
    // done gets whether the program shall become the default browser ("Ja")
    // and the state of its check box.
    virtual void AskForStandardBrowser(QWidget* parent, std::function<void(bool yes, bool dontAskAgain)> done)
    {
        (void)parent;
        if (done)
            done(false, false);
    }
};

// The real boxes (QMessageBox with the program's German button captions).
class TMessageBoxDialogService : public IDialogService {
public:
    QMessageBox::StandardButton ShowDialogBox(QWidget* parent, const QString& caption, const QString& text,
                                              TDialogType type, QMessageBox::StandardButtons buttons) override;
    QMessageBox::StandardButton AskWithRemember(QWidget* parent, const QString& caption, const QString& text,
                                                TDialogType type, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultAnswer, bool& remember) override;
    std::optional<QList<int>> SelectEntries(QWidget* parent, const QString& caption,
                                            const QStringList& entries) override;
    QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& folder) override;
    QString AskFolder(QWidget* parent, const QString& caption, const QString& folder) override;
    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& font, int minSize, int maxSize) override;
    std::optional<QString> AskText(QWidget* parent, const QString& caption, const QString& label,
                                   const QString& text) override;
    QString AskFileName(QWidget* parent, TFileQuestion question, const QString& caption,
                        const QString& filter) override;
    QStringList AskOpenFileNames(QWidget* parent, const QString& caption, const QString& filter) override;
    std::optional<TLoginAnswer> AskLogin(QWidget* parent, const TLoginQuestion& question) override;
    void ShowFirstRun(QWidget* parent, std::function<void(const TFirstRunAnswer&)> done) override;
    QString AskSaveFileNameAndFilter(QWidget* parent, const QString& caption, const QStringList& filters,
                                     const QString& suggested, int& filter) override;
    bool AskPrinter(QWidget* parent, QPrinter& printer) override;
    bool AskPageSetup(QWidget* parent, QPrinter& printer) override;
    void ShowPrintPreview(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter*)>& paint) override;
    std::optional<int> AskNumber(QWidget* parent, const QString& caption, const QString& label, int value,
                                 int minimum, int maximum) override;
    void AskForStandardBrowser(QWidget* parent, std::function<void(bool yes, bool dontAskAgain)> done) override;

    // The caption of a button by its answer ("&Ja", "&Nein", ...).
    static QString ButtonCaption(QMessageBox::StandardButton button);
};
