#pragma once

// What the FTP session engine needs from its window: the cancel flag, the
// names on display, the selected server folder, refreshes, progress, the
// questions and the sounds. The FTP client window implements it; the tests
// implement it with scripted answers.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// Answers of the existing-file question ("Datei existiert schon ...").
enum class TExistingFileAnswer { Overwrite, Skip, Cancel };
struct TExistingFileReply {
    TExistingFileAnswer Answer = TExistingFileAnswer::Cancel;
    bool ForAll = false;  // "Diese Einstellung für alle Dateien verwenden"
};

// Answers of the question about a server certificate that failed the checks.
enum class TCertificateAnswer { Reject, AcceptOnce, TrustAlways };

// Answers of the question whether an existing folder is to be replaced.
enum class TReplaceFolderAnswer { Yes, YesToAll, No, Cancel };

class IFTPWindowServices {
public:
    virtual ~IFTPWindowServices() = default;

    // "Aktion abbrechen" was pressed.
    virtual bool Cancelled() const = 0;
    // Captions of the files, folders and links in the server list.
    virtual QStringList ServerListCaptions() const = 0;
    // Server path of the directory on display, ending in "/".
    virtual QString GetSelectedFTPDir() const = 0;
    // Changes to the displayed server directory and lists it again.
    virtual QCoro::Task<void> RefreshFTPTreeList() = 0;
    virtual void RefreshLocalList() = 0;

    // Progress bar (minimum 0) and the first status bar panel.
    virtual void ClearTransferPanel() = 0;
    virtual void SetProgressRange(qint64 maximum) = 0;
    virtual void SetProgressPosition(qint64 position) = 0;

    // The existing-file question with the text given.
    virtual QCoro::Task<TExistingFileReply> AskExistingFile(const QString& text) = 0;
    // A Yes/No confirmation; true for Yes.
    virtual QCoro::Task<bool> Confirm(const QString& text) = 0;
    // Yes, No, Cancel and, when offered, Yes to all.
    virtual QCoro::Task<TReplaceFolderAnswer> AskReplaceFolder(const QString& text, bool offerYesToAll) = 0;
    // An error box (icon error, button OK).
    virtual void ShowError(const QString& text) = 0;
    // A server certificate failed the checks (text: server, subject, issuer,
    // validity, fingerprint, reason). A window that cannot ask refuses it.
    virtual QCoro::Task<TCertificateAnswer> AskCertificate(const QString& text)
    {
        Q_UNUSED(text);
        co_return TCertificateAnswer::Reject;
    }
    // 0 connect, 1 disconnect, 2 transfer complete, 3 error, 4 file exists, 5 keep-alive.
    virtual void PlaySoundEvent(int n) = 0;
};
