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
    std::optional<QStringList> ChooseSavedPages(const QStringList& lines, const QString& captionSuffix) override
    {
        ChoiceLines = lines;
        ChoiceCaptionSuffix = captionSuffix;
        if (!AcceptChoice)
            return std::nullopt;
        QStringList checked;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!Unchecked.contains(int(i)))
                checked.append(lines[i]);
        }
        return checked;
    }
    void LogError(const QString& line) override { Log.append(line); }
    void ShowErrorBox(const QString& text) override { ErrorBoxes.append(text); }

    QList<TSavedPage> Pages;
    bool Closing = false;
    bool AcceptChoice = true;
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
