/*
 * Keeps login records in step with pages: it encodes their field values, opens a record's address,
 * and has page scripts fill or read forms. An opened page carries a record index and a pending
 * flag; DocumentCompleted checks both against the address reached and hands over to DoAutoLogin.
 * Capturing goes the other way, from a form snapshot to a new record that ShowForm offers for
 * editing. The record array belongs to the caller and is written here only when the dialog
 * finishes. Script results arrive in callbacks, so these hold guarded pointers to the objects they
 * need.
 */
#include "browser/sites/Autologin.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/PageDocument.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/DialogService.h"
#include "browser/sites/AutologinForm.h"
#include "common/Scramble.h"
#include "common/TextCodec.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString kApplicationTitle = QStringLiteral("Kivo-Browser");

QString Escape(QString text)
{
    // "%" has to go first, or the "%" of a fresh "%26" would be escaped again. "a&b%" becomes
    // "a&b%25" and then "a%26b%25".
    return text.replace(QLatin1Char('%'), QStringLiteral("%25"))
        .replace(QLatin1Char('&'), QStringLiteral("%26"))
        .replace(QLatin1Char('='), QStringLiteral("%3D"));
}

QString Unescape(const QString& text)
{
    // Percent escapes stand for bytes, so the text goes through UTF-8 both ways and letters
    // outside ASCII survive.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// An address as the engine shows it, for comparing a record with a page: no
// default port, "/" for an empty path.
QString NormalAddress(const QString& address)
{
    QUrl url(address.trimmed());
    // Text that is no valid URL is still compared, as trimmed upper-case text.
    if (!url.isValid())
        return address.trimmed().toUpper();
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http" && url.port() == 80) || (scheme == u"https" && url.port() == 443))
        url.setPort(-1);
    if (url.path().isEmpty() && url.host().size() > 0)
        url.setPath(QStringLiteral("/"));
    // Full encoding makes a typed letter and its percent form equal. Upper-casing covers the whole
    // address, so paths and queries that differ only in letter case match too.
    return url.toString(QUrl::FullyEncoded).toUpper();
}

bool SameAddress(const QString& a, const QString& b)
{
    return NormalAddress(a) == NormalAddress(b);
}

}  // namespace

// The logins and the dialog service are held by reference and the parts as plain pointers, so all
// of them must outlive this object.
TAutologin::TAutologin(const TParts& parts, TLoginDataArray& logins, IDialogService& dialogs, Kivo::TLogSink log,
                       std::function<void()> refreshMenu, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_logins(logins)
    , m_dialogs(dialogs)
    , m_log(std::move(log))
    , m_refreshMenu(std::move(refreshMenu))
{
}

TAutologinForm* TAutologin::Form() const
{
    // The guarded pointer turns null once the dialog has deleted itself, so callers must check the
    // result.
    return m_form;
}

void TAutologin::Log(const QString& message, bool error) const
{
    if (m_log)
        m_log(message, error);
}

// ---------------------------------------------------------------- login data

QString TAutologin::EncodeLoginData(const TPairs& pairs)
{
    QStringList parts;
    // The separators are added after escaping, so the only bare "=" and "&" are real ones:
    // ("user", "a=b") and ("pw", "x&y") give "user=a%3Db&pw=x%26y".
    for (const auto& [name, value] : pairs)
        parts.append(Escape(name) + QLatin1Char('=') + Escape(value));
    return parts.join(QLatin1Char('&'));
}

TAutologin::TPairs TAutologin::DecodeLoginData(const QString& plain, qint32 reserved)
{
    TPairs pairs;
    // Empty parts are skipped: "a=1&&b=2" gives two pairs. A part without "=" becomes a name with
    // an empty value.
    for (const QString& part : plain.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        QString name = eq < 0 ? part : part.left(eq);
        QString value = eq < 0 ? QString() : part.mid(eq + 1);
        // Unescaping follows the splitting, so an escaped "&" or "=" cannot cut a value. In
        // records of the other kind a "%41" stays as it is written.
        if (reserved == kEscapedData) {
            name = Unescape(name);
            value = Unescape(value);
        }
        pairs.append({name, value});
    }
    return pairs;
}

QString TAutologin::PlainLoginData(const TLoginData& record)
{
    // The text comes back still escaped if the record's Reserved is kEscapedData; RecordPairs goes
    // on to split and unescape it.
    return Kivo::DecodeText(Unscramble(record.LoginData, Kivo::ScrambleKeys::kLoginData));
}

QString TAutologin::ScrambledLoginData(const QString& plain)
{
    return Scramble(plain.toUtf8(), Kivo::ScrambleKeys::kLoginData);
}

TAutologin::TPairs TAutologin::RecordPairs(const TLoginData& record)
{
    return DecodeLoginData(PlainLoginData(record), record.Reserved);
}

// ---------------------------------------------------------------- opening and filling

bool TAutologin::OpenAutoLoginperName(const QString& name)
{
    // A return inside the guarded lambda leaves only the lambda, so the result travels in this
    // variable. It tells that a record matched, not that its page loaded.
    bool found = false;
    Kivo::Guarded(m_log, "TMainForm.OpenAutoLoginperName", [&] {
        for (int i = 0; i < m_logins.size(); ++i) {
            if (m_logins.at(i).Name.compare(name, Qt::CaseInsensitive) == 0) {
                found = true;
                OpenWithAutoLogin(i);
                return;
            }
        }
    });
    return found;
}

void TAutologin::AutoLoginActionExecute(int index)
{
    Kivo::Guarded(m_log, "TMainForm.AutoLoginActionExecute", [&] { OpenWithAutoLogin(index); });
}

void TAutologin::OpenWithAutoLogin(int index)
{
    // A menu entry or a page may hold an index from before the records changed; one out of range
    // is ignored.
    if (index < 0 || index >= m_logins.size())
        return;
    // Nothing is filled in yet. That waits for DocumentCompleted, which acts on a page whose
    // AutoLoginPending is set.
    m_parts.Pages->AddNewBrowserInstance(m_logins.at(index).URL, true, index);
}

bool TAutologin::IsActualPageAutoLoginPage(const TBrowserClass* page) const
{
    bool result = false;
    Kivo::Guarded(m_log, "TMainForm.IsActualPageAutoLoginPage", [&] {
        // Without a page or its browser the result stays false, which disables the command in
        // UpdateActions.
        if (!page || !page->WebBrowser())
            return;
        const QString address = page->WebBrowser()->Url().toString().trimmed();
        for (const TLoginData& record : m_logins) {
            if (SameAddress(record.URL, address)) {
                result = true;
                return;
            }
        }
    });
    return result;
}

void TAutologin::UpdateActions(const TBrowserClass* page)
{
    Kivo::Guarded(m_log, "TMainForm.UpdateAutoLoginActions", [&] {
        m_parts.Actions->Action(QStringLiteral("ExecuteAutoLoginAction"))->setEnabled(IsActualPageAutoLoginPage(page));
        // Capturing needs no matching record, just some open page.
        m_parts.Actions->Action(QStringLiteral("GetAutoLoginDataFromCurrentPageAction"))
            ->setEnabled(m_parts.Pages->Count() > 0);
    });
}

void TAutologin::DocumentCompleted(TBrowserClass* page, bool ok)
{
    Kivo::Guarded(m_log, "TBrowserClass.WebBrowserDocumentComplete", [&] {
        // A page finishing in the background must not switch the commands that belong to the
        // active one.
        if (m_parts.Pages->IsActive(page->WebBrowser()))
            UpdateActions(page);
        const int index = page->AutoLoginIndex;
        // A failed load leaves the pending flag set, so a later completed document can still run
        // the login. The range check is needed because the dialog may have removed records since
        // the page was opened.
        if (!ok || !page->AutoLoginPending || index < 0 || index >= m_logins.size())
            return;
        // Frames and redirects on the way keep the login waiting.
        if (!SameAddress(page->WebBrowser()->Url().toString(), m_logins.at(index).URL))
            return;
        // Cleared first: one opening posts its values once.
        page->AutoLoginPending = false;
        DoAutoLogin(page, index);
        page->AutoLoginIndex = -1;
    });
}

void TAutologin::DoAutoLogin(TBrowserClass* page, int index)
{
    Kivo::Guarded(m_log, "TBrowserClass.DoAutoLogin", [&] {
        if (!page || !page->WebBrowser() || index < 0 || index >= m_logins.size())
            return;
        const TLoginData& record = m_logins.at(index);
        // An array of two-element arrays keeps the order of the pairs and repeated field names,
        // which a JSON object would lose.
        QJsonArray pairs;
        for (const auto& [name, value] : RecordPairs(record))
            pairs.append(QJsonArray{name, value});
        // The script receives, for example, {"expected": address, "pairs": [["user", "a"], ["pw",
        // "b"]]}, with the record's address to check the page against.
        const QJsonObject input{{QStringLiteral("expected"), record.URL}, {QStringLiteral("pairs"), pairs}};
        page->WebBrowser()->RunScript(QStringLiteral(":/js/AutoLoginFill.js"), input,
                                      [self = QPointer<TAutologin>(this)](const TScriptResult& result) {
                                          // The answer can come after this object is gone; the
                                          // guarded pointer is then null and no signal is sent.
                                          if (!self)
                                              return;
                                          // A failed script or an answer without "submitted"
                                          // counts as false, so AutoLoginDone is still emitted.
                                          const bool submitted =
                                              result.Ok
                                              && result.Value.toObject().value(QStringLiteral("submitted")).toBool();
                                          Q_EMIT self->AutoLoginDone(submitted);
                                      });
    });
}

void TAutologin::ExecuteAutoLoginActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ExecuteAutoLoginActionExecute", [&] {
        TBrowserClass* page = m_parts.Pages->GetActiveClass();
        if (!page)
            return;
        const QString address = page->WebBrowser()->Url().toString();
        // The first record with a matching address wins; later ones for the same address are not
        // tried. The fill starts directly, without the page's pending flag.
        for (int i = 0; i < m_logins.size(); ++i) {
            if (SameAddress(m_logins.at(i).URL, address)) {
                DoAutoLogin(page, i);
                return;
            }
        }
    });
}

// ---------------------------------------------------------------- capture and dialog

void TAutologin::GetAutoLoginDataFromCurrentPageActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.GetAutoLoginDataFromCurrentPageActionExecute", [&] {
        TBrowserClass* page = m_parts.Pages->GetActiveClass();
        if (!page)
            return;
        // The page may be closed before the fields are read, so it is guarded as well as this
        // object.
        page->WebBrowser()->RunScript(
            QStringLiteral(":/js/FormFields.js"), QJsonValue(),
            [self = QPointer<TAutologin>(this), page = QPointer<TBrowserClass>(page)](const TScriptResult& result) {
                if (!self)
                    return;
                if (!page || !result.Ok) {
                    Q_EMIT self->CaptureDone(false);
                    return;
                }
                // The callback may run after the outer guarded call has returned, so it needs one
                // of its own.
                Kivo::Guarded(self->m_log, "TBrowserList.EnumFields", [&] { self->Capture(page, result.Value); });
            });
    });
}

void TAutologin::Capture(TBrowserClass* page, const QJsonValue& value)
{
    const TPageDocument::TFieldSnapshot snapshot = TPageDocument::FieldSnapshot(value);
    if (!snapshot.HasForm) {
        Q_EMIT CaptureDone(false);
        return;
    }
    // The login fields of all forms; "email" fields hold today's usual login name.
    QStringList names = snapshot.EnumFields(true);
    // Unnamed fields could not be found again when filling, and a name used in two forms should
    // give one pair.
    names.removeAll(QString());
    names.removeDuplicates();
    // The value of the first field of each name anywhere in the document.
    TPairs pairs;
    for (const QString& name : names) {
        const QString fieldValue = snapshot.GetEditField(name).value_or(QString());
        // Fields left blank are not recorded, so a form nobody has filled in yields no pairs and
        // ends in the error box below.
        if (!fieldValue.isEmpty())
            pairs.append({name, fieldValue});
    }
    const QString address = page->WebBrowser()->Url().toString();
    const QString title = page->Title.isEmpty() ? page->WebBrowser()->Title() : page->Title;
    if (names.isEmpty() || pairs.isEmpty() || address.isEmpty() || title.isEmpty()) {
        m_dialogs.ShowDialogBox(m_parts.Window, kApplicationTitle, LangText(252), TDialogType::Error,
                                QMessageBox::Ok);
        Q_EMIT CaptureDone(false);
        return;
    }
    TLoginData record;
    record.Name = title;
    record.URL = address;
    // Marks the data as escaped; without it DecodeLoginData would return "%3D" where the page had
    // "=".
    record.Reserved = kEscapedData;
    record.LoginData = ScrambledLoginData(EncodeLoginData(pairs));
    // The record goes into a copy, and the real array changes only when the dialog finishes. With
    // three records the copy has four and the new one, index 3, is selected.
    TLoginDataArray copy = m_logins;
    copy.append(record);
    // Cancelling keeps the captured record as it was read.
    ShowForm(copy, static_cast<int>(copy.size()) - 1, copy);
    // Sent as soon as the dialog is open, since ShowForm does not wait for it to close.
    Q_EMIT CaptureDone(true);
}

void TAutologin::ModifyAutoLoginDataActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ModifyAutoLoginDataActionExecute",
                  [&] { ShowForm(m_logins, -1, m_logins); });
}

void TAutologin::ShowForm(const TLoginDataArray& copy, int selected, const TLoginDataArray& onCancel)
{
    // One dialog at a time: a visible one is raised and keeps its own working copy.
    if (m_form && m_form->isVisible()) {
        m_form->raise();
        m_form->activateWindow();
        return;
    }
    auto* form = new TAutologinForm(copy, selected, m_dialogs, m_parts.Window);
    // Deletion on close is deferred to the event loop, so the finished handler below can still
    // read the form.
    form->setAttribute(Qt::WA_DeleteOnClose);
    m_form = form;
    // onCancel is captured by value, because the caller's array may be a local that is gone by the
    // time the dialog ends.
    connect(form, &QDialog::finished, this, [this, form, onCancel](int result) {
        Kivo::Guarded(m_log, "TMainForm.ModifyAutoLoginDataActionExecute", [&] {
            // This has to come before the opening below: OpenIndex counts within the form's own
            // array, where records may have been added or deleted.
            m_logins = result == QDialog::Accepted ? form->Logins() : onCancel;
            if (m_refreshMenu)
                m_refreshMenu();
            if (result == QDialog::Accepted && form->OpenIndex() >= 0)
                OpenWithAutoLogin(form->OpenIndex());
        });
    });
    form->open();
}
