/*
 * Stands in for the program's dialog service in tests: each override ignores its parent widget and
 * answers at once from public fields that a test sets beforehand. What a caller asked is kept in
 * other fields, to be checked afterwards. Queues such as Answers, Texts, Logins and Numbers lose
 * their front entry with each question, while single values such as Folder or Selection answer
 * again and again. The order of a queue therefore has to match the order in which the program
 * asks.
 */
#pragma once

// Answers the program's message boxes from a queue and records the questions,
// so that no test waits on a window.

#include "browser/shell/DialogService.h"

#include <QList>

#include <functional>
#include <QStringList>

// With nothing set, the user backs out: message boxes give Cancel, optional answers are nullopt
// and names are empty.
class TScriptedDialogs : public IDialogService {
public:
    QMessageBox::StandardButton ShowDialogBox(QWidget*, const QString&, const QString& text, TDialogType,
                                              QMessageBox::StandardButtons) override
    {
        Questions.append(text);
        // Runs after the question is recorded and before the answer is taken, so the callback can
        // read Questions or still append the answer for this very box. A box opened inside the
        // callback takes the front answer first.
        if (WhileShown)
            WhileShown();
        // The answer isn't checked against the buttons the caller offered.
        return Answers.isEmpty() ? QMessageBox::Cancel : Answers.takeFirst();
    }
    QMessageBox::StandardButton AskWithRemember(QWidget*, const QString&, const QString& text, TDialogType,
                                                QMessageBox::StandardButtons, QMessageBox::StandardButton,
                                                bool& remember) override
    {
        // Takes from the same Answers queue as ShowDialogBox, so answers for both kinds stand in
        // one common order. WhileShown doesn't run here.
        Questions.append(text);
        // Overwrites what the caller passed in, even when the answer is Cancel.
        remember = RememberAnswer;
        return Answers.isEmpty() ? QMessageBox::Cancel : Answers.takeFirst();
    }

    std::optional<QList<int>> SelectEntries(QWidget*, const QString& caption, const QStringList& entries) override
    {
        Questions.append(caption);
        // Holds the entries of the latest call only.
        Offered = entries;
        return Selection;
    }
    QString AskSaveFileName(QWidget*, const QString& caption, const QString&) override
    {
        Questions.append(caption);
        return SaveFileName;
    }
    QString AskFolder(QWidget*, const QString& caption, const QString&) override
    {
        Questions.append(caption);
        return Folder;
    }
    std::optional<QFont> ChooseFont(QWidget*, const QFont&, int, int) override { return Font; }
    std::optional<QString> AskText(QWidget*, const QString&, const QString& label, const QString&) override
    {
        Questions.append(label);
        // With Texts {"a"} and Text "b", three questions get "a", "b", "b". A nullopt in Texts
        // uses up its turn and cancels that one question.
        return Texts.isEmpty() ? Text : Texts.takeFirst();
    }

    QString AskFileName(QWidget*, TFileQuestion, const QString& caption, const QString& filter) override
    {
        Questions.append(caption);
        // AskOpenFileNames writes this field too, so it shows the filter of whichever call came
        // last.
        FileFilter = filter;
        return FileName;
    }

    QStringList AskOpenFileNames(QWidget*, const QString& caption, const QString& filter) override
    {
        Questions.append(caption);
        FileFilter = filter;
        return OpenFileNames;
    }
    QStringList OpenFileNames;

    std::optional<TLoginAnswer> AskLogin(QWidget*, const TLoginQuestion& question) override
    {
        LoginQuestions.append(question);
        return Logins.isEmpty() ? std::nullopt : Logins.takeFirst();
    }

    // The first-run dialog: counted, and answered at once when an answer is set.
    void ShowFirstRun(QWidget*, std::function<void(const TFirstRunAnswer&)> done) override
    {
        ++FirstRunShown;
        if (FirstRunAnswer && done)
            done(*FirstRunAnswer);
    }
    int FirstRunShown = 0;
    // While this is empty, the callback is dropped and not kept for later, as if the dialog stayed
    // open.
    std::optional<TFirstRunAnswer> FirstRunAnswer;
    QString AskSaveFileNameAndFilter(QWidget*, const QString& caption, const QStringList& filters,
                                     const QString& suggested, int& filter) override
    {
        Questions.append(caption);
        SaveSuggested.append(suggested);
        SaveFilters = filters;
        // Set even when SaveAsName is empty, and not checked against the number of filters.
        filter = SaveFilter;
        return SaveAsName;
    }
    // The print dialogs answer through these; unset, they are cancelled.
    bool AskPrinter(QWidget*, QPrinter& printer) override { return Printer ? Printer(printer) : false; }
    bool AskPageSetup(QWidget*, QPrinter& printer) override { return PageSetup ? PageSetup(printer) : false; }
    void ShowPrintPreview(QWidget*, QPrinter& printer, const std::function<void(QPrinter*)>& paint) override
    {
        if (Preview)
            Preview(printer, paint);
    }
    std::function<bool(QPrinter&)> Printer;
    std::function<bool(QPrinter&)> PageSetup;
    // Receives the paint function as well, so a test can have the pages painted on the printer;
    // while unset, nothing is painted.
    std::function<void(QPrinter&, const std::function<void(QPrinter*)>&)> Preview;
    QString SaveAsName;
    int SaveFilter = 0;
    QStringList SaveFilters;
    QStringList SaveSuggested;

    QList<TLoginQuestion> LoginQuestions;
    QList<std::optional<TLoginAnswer>> Logins;  // one per login box
    QString FileName;
    QString FileFilter;
    QStringList Offered;
    std::optional<QList<int>> Selection;
    QString SaveFileName;
    QString Folder;
    std::optional<QFont> Font;
    std::optional<QString> Text;
    QList<std::optional<QString>> Texts;  // answered first, one per question
    QStringList Questions;
    QList<QMessageBox::StandardButton> Answers;
    bool RememberAnswer = false;
    // Runs while a box "is open", as other events would inside a modal box.
    std::function<void()> WhileShown;

    std::optional<int> AskNumber(QWidget*, const QString& caption, const QString&, int, int, int) override
    {
        Questions.append(caption);
        // The three int arguments are ignored, so a queued number comes back unchanged whatever
        // they hold.
        return Numbers.isEmpty() ? std::nullopt : Numbers.takeFirst();
    }
    QList<std::optional<int>> Numbers;  // one per number question

    void AskForStandardBrowser(QWidget*, std::function<void(bool yes, bool dontAskAgain)> done) override
    {
        // Unlike ShowFirstRun, this one answers without any preparation: the default pair means
        // no, with the box left unticked.
        ++StandardBrowserQuestions;
        if (done)
            done(StandardBrowserAnswer.first, StandardBrowserAnswer.second);
    }
    int StandardBrowserQuestions = 0;
    std::pair<bool, bool> StandardBrowserAnswer{false, false};  // "Ja", box ticked
};
