#pragma once

// Answers the program's message boxes from a queue and records the questions,
// so that no test waits on a window.

#include "browser/shell/DialogService.h"

#include <QList>
#include <QStringList>

class TScriptedDialogs : public IDialogService {
public:
    QMessageBox::StandardButton ShowDialogBox(QWidget*, const QString&, const QString& text, TDialogType,
                                              QMessageBox::StandardButtons) override
    {
        Questions.append(text);
        return Answers.isEmpty() ? QMessageBox::Cancel : Answers.takeFirst();
    }
    QMessageBox::StandardButton AskWithRemember(QWidget*, const QString&, const QString& text, TDialogType,
                                                QMessageBox::StandardButtons, QMessageBox::StandardButton,
                                                bool& remember) override
    {
        Questions.append(text);
        remember = RememberAnswer;
        return Answers.isEmpty() ? QMessageBox::Cancel : Answers.takeFirst();
    }

    QStringList Questions;
    QList<QMessageBox::StandardButton> Answers;
    bool RememberAnswer = false;
};
