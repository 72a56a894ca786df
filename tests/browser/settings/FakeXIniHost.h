/*
 * Lets a test play the main window for the settings model. The test fills Pages and sets the
 * switches, hands the host to a model, and afterwards reads what the model's calls left in Opened,
 * Log and the other records, which add up until the test clears them. A choice takes two steps:
 * ChooseSavedPages keeps the callback, and AnswerChoice calls it, either at once or later when
 * AnswerAtOnce is false.
 */
#pragma once

// A main window without windows for the settings model: real actions, a list of
// open pages, and a record of what the model asked it to do.

#include "browser/settings/XIniHost.h"

#include <QAction>
#include <QKeySequence>

#include <memory>
#include <vector>

class TFakeXIniHost : public IXIniHost {
public:
    // The host owns the action, so the pointer is good for as long as the host lives; a growing
    // vector moves only the owning pointers.
    QAction* AddAction(const QString& name, const QKeySequence& shortCut = {})
    {
        auto action = std::make_unique<QAction>();
        action->setObjectName(name);
        action->setShortcut(shortCut);
        m_actions.push_back(std::move(action));
        return m_actions.back().get();
    }

    QList<QAction*> ShortCutActions() const override
    {
        QList<QAction*> result;
        for (const auto& action : m_actions)
            result.append(action.get());
        return result;
    }
    QList<TSavedPage> OpenPages() const override { return Pages; }
    bool IsClosing() const override { return Closing; }
    bool OpenSavedPage(const QString& url) override
    {
        Opened.append(url);
        return true;
    }
    void SelectFirstPage() override { ++FirstPageSelected; }
    void ChooseSavedPages(const QStringList& lines, const QString& captionSuffix, TChoiceDone done) override
    {
        ChoiceLines = lines;
        ChoiceCaptionSuffix = captionSuffix;
        PendingChoice = std::move(done);
        if (AnswerAtOnce)
            AnswerChoice();
    }
    // Closes the dialog: OK with the lines not in `Unchecked`, or cancel.
    void AnswerChoice()
    {
        // Taken out before the call, so a callback that asks for another choice does not have its
        // new request wiped. A choice must be pending here.
        TChoiceDone done = std::move(PendingChoice);
        PendingChoice = nullptr;
        if (!AcceptChoice) {
            // Cancel is nullopt; an empty list would mean OK with nothing checked.
            done(std::nullopt);
            return;
        }
        QStringList checked;
        for (qsizetype i = 0; i < ChoiceLines.size(); ++i) {
            if (!Unchecked.contains(int(i)))
                checked.append(ChoiceLines[i]);
        }
        done(checked);
    }
    void LogError(const QString& line) override { Log.append(line); }
    void ShowErrorBox(const QString& text) override { ErrorBoxes.append(text); }

    QList<TSavedPage> Pages;
    bool Closing = false;
    bool AcceptChoice = true;
    bool AnswerAtOnce = true;
    TChoiceDone PendingChoice;
    QList<int> Unchecked;

    QStringList Opened;
    int FirstPageSelected = 0;
    QStringList ChoiceLines;
    QString ChoiceCaptionSuffix;
    QStringList Log;
    QStringList ErrorBoxes;

private:
    std::vector<std::unique_ptr<QAction>> m_actions;
};
