#pragma once

// Helpers of the tests of the FTP client window: answers to its dialogs, a
// prepared site store (waiting while the event loop runs: support/EventWait.h).

#include "common/FTPReg.h"
#include "ftpclient/FTPDialogService.h"
#include "ftpclient/FTPForm.h"
#include "ftpclient/StatusListModel.h"
#include "support/EventWait.h"
#include "ui_FTPForm.h"

#include <QCoreApplication>
#include <QDialog>

#include <deque>
#include <functional>

namespace KivoTest {

// Answers the window's dialogs in order; a dialog without an answer is
// cancelled. Each answer may fill in the dialog before it returns its result.
class TScriptedDialogs : public IFTPDialogService {
public:
    std::deque<std::function<int(QDialog*)>> Answers;
    QStringList Asked;   // class names of the dialogs, in order
    QStringList Errors;  // texts of the error boxes
    // The answer when the queue is empty; none: cancel.
    std::function<int(QDialog*)> DefaultAnswer;

    QCoro::Task<int> Run(QDialog* dialog) override
    {
        Asked << QString::fromLatin1(dialog->metaObject()->className());
        if (Answers.empty())
            co_return DefaultAnswer ? DefaultAnswer(dialog) : int(QDialog::Rejected);
        auto answer = std::move(Answers.front());
        Answers.pop_front();
        co_return answer(dialog);
    }
    void Show(QDialog* dialog) override
    {
        Errors << dialog->property("text").toString();
        delete dialog;
    }
};

inline TFTPInformation TestSite(const QString& name, quint16 port, const QString& user = QStringLiteral("user"),
                                const QString& password = QStringLiteral("secret"))
{
    TFTPInformation site;
    site.Name = name;
    site.User = user;
    site.SetPlainPassword(password);
    site.Host = QStringLiteral("127.0.0.1");
    site.Port = port;
    site.Passive = true;
    site.RootDir = QStringLiteral("/");
    return site;
}

// Writes the shared store with the sites and the options as the hook leaves them.
inline void PrepareStore(const TFTPArray& sites, const std::function<void(XFTPReg&)>& options = {})
{
    XFTPReg reg;
    TFTPArray none;
    reg.Load(none);
    if (options)
        options(reg);
    reg.Save(sites);
}

// Every line of the status list, newest first.
inline QStringList StatusLines(const TFTPForm& form)
{
    QStringList lines;
    for (int i = 0; i < form.StatusList()->rowCount(); ++i)
        lines << form.StatusList()->Text(i);
    return lines;
}

}  // namespace KivoTest
