#pragma once

// The FTP sites and the FTP client options that KivoBrowser and KivoFTP share.
// Both live in the browser's main setting file, in the sections FTPOptions and
// FTPSiteInformation. Every Load and Save opens the file anew; nothing is kept
// between calls, so a Load always sees the last Save of either program.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TCustomSettingFile;

// One saved FTP site. The password is held scrambled (FTP password key), in memory
// as on disk; it is turned into plain text only to open a connection or to show it
// in the connection manager.
struct TFTPInformation {
    QString Name;
    QString User;
    QString Password;  // scrambled; see PlainPassword / SetPlainPassword
    QString Host;
    bool Passive = false;
    int Port = 0;
    QString RootDir;  // "/" means: stay in the login folder
    // Kept outside the site line (sections FTPSiteSecurity and
    // FTPSiteEncoding), so that older readers of the line see no change; a
    // site without them is "TLS when offered" and UTF-8.
    int Security = kSecurityWhenOffered;
    QString NameEncoding = QStringLiteral("UTF-8");  // or "Windows-1252"

    static constexpr int kSecurityPlain = 0;       // plain FTP only
    static constexpr int kSecurityWhenOffered = 1; // TLS when the server offers it
    static constexpr int kSecurityRequired = 2;    // TLS required
    static constexpr int kSecurityImplicit = 3;    // implicit TLS (port 990)

    QString PlainPassword() const;
    void SetPlainPassword(const QString& plain);

    friend bool operator==(const TFTPInformation&, const TFTPInformation&) = default;
};

// The saved sites; the position of an entry is its site index, which crosses
// program boundaries, so the order is the order of the lines in the file.
using TFTPArray = QList<TFTPInformation>;

// The full path of the shared setting file.
QString GetFTPRegFileName();

class XFTPReg {
public:
    inline static const QString kOptionsSection = QStringLiteral("FTPOptions");
    inline static const QString kSitesSection = QStringLiteral("FTPSiteInformation");
    // Per site, under the key of its site line.
    inline static const QString kSecuritySection = QStringLiteral("FTPSiteSecurity");
    inline static const QString kEncodingSection = QStringLiteral("FTPSiteEncoding");
    static constexpr int kMinPort = 1;
    static constexpr int kMaxPort = 65535;
    static constexpr int kDefaultPort = 21;
    // The password offered for anonymous logins until the user sets another.
    inline static const QString kDefaultAnonymousPassword = QStringLiteral("-kivo@example.com");

    // All options are zero or empty until Load. An empty file name means the shared
    // setting file (GetFTPRegFileName), looked up at every Load and Save.
    explicit XFTPReg(QString fileName = QString());

    // Reads the options (missing keys take their defaults) and replaces the contents
    // of `sites` with the sites of the file. A line that cannot be read is left out
    // and logged. When the file cannot be read at all, options and `sites` stay as
    // they were and the result is false; the caller need not look at it.
    bool Load(TFTPArray& sites);

    // Re-reads the file under the shared lock, writes the options and the whole site
    // list (keys FTP0, FTP1, ... in list order) and writes the file atomically; every
    // other section stays as the file holds it. Site lines of the file that cannot be
    // read are kept with their value unchanged after the sites. On success calls
    // OnSettingsSaved. Returns false (and logs) when the file could not be written.
    bool Save(const TFTPArray& sites);

    // Called after every successful Save: the program tells the other program(s)
    // to load the store again.
    std::function<void()> OnSettingsSaved;

    // The value of one site line (the scrambled record) and its inverse. Decoding
    // gives nothing for a line that is not a record (too few fields, a port that is
    // not a decimal number). A port out of range is clamped to 1..65535.
    static QString EncodeSiteLine(const TFTPInformation& site);
    static std::optional<TFTPInformation> DecodeSiteLine(const QString& value);

    static int ClampPort(qint64 port);

    bool AutoSizeLists = false;
    bool AskBeforeReconnect = false;
    bool AntiIdle = false;
    int IdleMode = 0;  // 0: send NOOP, 1: list the current folder again
    int AntiIdleTime = 0;  // seconds
    QString AnonymousPWD;
    QString SoundConnect;
    QString SoundTransferComplete;
    QString SoundDisconnect;
    QString SoundError;
    QString SoundFileExists;
    bool UseSoundEvents = false;
    QString SoundAntiIdle;
    bool BigSplitter = false;
    bool StartMaximized = false;
    bool Verbose = false;
    bool ShowLinesInTrees = false;

private:
    QString FileName() const;
    void ReadOptions(const TCustomSettingFile& file);
    void WriteOptions(TCustomSettingFile& file) const;

    QString m_fileName;
};
