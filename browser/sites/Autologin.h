#pragma once

// Automatic logins for the main window: the records' login data, opening a
// record so that its page fills and submits its login form once, capturing a
// record from the fields of the page shown, and the commands of the category
// "AutoLogin" with the record dialog.

#include "browser/settings/LoginData.h"
#include "browser/shell/ExceptionReport.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class IDialogService;
class QWidget;
class TActionRegistry;
class TAutologinForm;
class TBrowserClass;
class TBrowserList;

class TAutologin : public QObject {
    Q_OBJECT
public:
    using TPairs = QList<QPair<QString, QString>>;

    struct TParts {
        QWidget* Window;  // parent of the dialog and the boxes
        TActionRegistry* Actions;
        TBrowserList* Pages;
    };

    // refreshMenu rebuilds the per-record menu after the records changed.
    TAutologin(const TParts& parts, TLoginDataArray& logins, IDialogService& dialogs, Kivo::TLogSink log,
               std::function<void()> refreshMenu, QObject* parent = nullptr);

    // Login data of records made by this program (Reserved 1): names and values
    // percent-escaped where they hold "%", "&" or "=", so that any value comes
    // back whole. Records with Reserved 0 split at every "&" and at the first
    // "=" of each pair, as older records always did.
    static QString EncodeLoginData(const TPairs& pairs);
    static TPairs DecodeLoginData(const QString& plain, qint32 reserved);
    static TPairs RecordPairs(const TLoginData& record);
    static constexpr qint32 kEscapedData = 1;
    // The stored text as the dialog shows it, and back.
    static QString PlainLoginData(const TLoginData& record);
    static QString ScrambledLoginData(const QString& plain);

    // Opens the first record of that name (letter case aside) with autologin.
    bool OpenAutoLoginperName(const QString& name);
    // The handler of the per-record menu entries: opens record index.
    void AutoLoginActionExecute(int index);
    void OpenWithAutoLogin(int index);
    // True when the page's address is the address of a record (letter case aside).
    bool IsActualPageAutoLoginPage(const TBrowserClass* page) const;
    // Fills the record's values into the page's login form and submits it; the
    // page script refuses any other address and any form that posts elsewhere.
    void DoAutoLogin(TBrowserClass* page, int index);
    // A page completed its document: a pending autologin for this address runs once.
    void DocumentCompleted(TBrowserClass* page, bool ok);

    void ModifyAutoLoginDataActionExecute();
    void GetAutoLoginDataFromCurrentPageActionExecute();
    void ExecuteAutoLoginActionExecute();
    // Enables "AutoLogin ausführen" for the page now active.
    void UpdateActions(const TBrowserClass* page);

    // The open record dialog, if any.
    TAutologinForm* Form() const;

Q_SIGNALS:
    // A fill ran on a page: submitted tells whether a form was sent.
    void AutoLoginDone(bool submitted);
    // A capture ended: false when nothing could be read from the page.
    void CaptureDone(bool captured);

private:
    void ShowForm(const TLoginDataArray& copy, int selected, const TLoginDataArray& onCancel);
    void Capture(TBrowserClass* page, const QJsonValue& snapshot);
    void Log(const QString& message, bool error = false) const;

    TParts m_parts;
    TLoginDataArray& m_logins;
    IDialogService& m_dialogs;
    Kivo::TLogSink m_log;
    std::function<void()> m_refreshMenu;
    QPointer<TAutologinForm> m_form;
};
