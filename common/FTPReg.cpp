/*
 * Keeps the FTP client's options and site list in a settings file, by default the program's main
 * one. Load reads the options, then decodes each site line and adds the site's security and name
 * encoding from two further sections under the same key. Save goes the other way inside
 * TSettingFileLock::Modify and replaces the three site sections as a whole. A password is
 * scrambled on its own and again as part of its site line, so a loaded site still holds it
 * scrambled until PlainPassword is called.
 */
#include "common/FTPReg.h"

#include "common/PrivateFolder.h"
#include "common/Scramble.h"
#include "common/SettingFileLock.h"
#include "common/SettingFiles.h"
#include "common/TextCodec.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcFtpReg, "kivo.ftpreg")

namespace {

// A site record is one line of seven fields joined by "|||":
//   Name ||| User ||| Password ||| Host ||| RootDir ||| Port ||| Passive
// A "|" or an ESC inside a field is written with an ESC before it, so that no
// field can hold the separator. Records of older files never contain ESC (it
// cannot be typed into a field) and read as before.
const QString kSeparator = QStringLiteral("|||");
constexpr QChar kEscape = QChar(0x1B);
constexpr int kFieldCount = 7;

// Turns "a|b" into a, ESC, |, b. Without this a name ending in "|" would run into the separator as
// "||||", and its last character would move to the next field.
QString EscapeField(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == u'|' || ch == kEscape)
            result += kEscape;
        result += ch;
    }
    return result;
}

// Splits at the first six unescaped separators; the rest of the line is the last
// field. Gives fewer than seven fields when the line has fewer separators.
QStringList SplitRecord(const QString& line)
{
    QStringList fields;
    QString current;
    qsizetype i = 0;
    while (i < line.size()) {
        // Six fields are complete, so the rest is the seventh, taken without unescaping; further
        // separators in it add no fields.
        if (fields.size() == kFieldCount - 1) {
            // The passive flag is compared whole, as it stands.
            current += line.mid(i);
            break;
        }
        const QChar ch = line[i];
        // The character after ESC is taken as it is, so an escaped "|" cannot start a separator.
        // An ESC at the very end is dropped, and i += 2 then just ends the loop.
        if (ch == kEscape) {
            if (i + 1 < line.size())
                current += line[i + 1];
            i += 2;
            continue;
        }
        // One or two bare "|" are ordinary text; four, as in "a||||b", split after the first three
        // into "a" and "|b".
        if (QStringView(line).mid(i).startsWith(kSeparator)) {
            fields.append(current);
            current.clear();
            i += kSeparator.size();
            continue;
        }
        current += ch;
        ++i;
    }
    // Adds the field still open at the end: an empty line gives one empty field, and a line ending
    // in its sixth separator gives an empty seventh.
    fields.append(current);
    return fields;
}

// The value of a "name=value" line; a line without "=" is all value.
QString ValueOf(const QString& line)
{
    // Without "=" indexOf gives -1, so mid(0) returns the whole line. The first "=" is the one
    // that counts, so a value may itself contain more.
    return line.mid(line.indexOf(u'=') + 1);
}

QString KeyOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

// The bytes of a record or a password: UTF-8 as written here, Windows-1252 as
// older files hold them. Unlike the reader of whole files, a leading U+FEFF is
// kept: it is part of a name or a password, not a byte-order mark.
QString DecodeFieldText(const QByteArray& bytes)
{
    // Accented Windows-1252 text is rarely valid UTF-8: "ü" is the single byte FC, which UTF-8
    // does not allow. Plain ASCII reads the same in both.
    if (!Kivo::IsValidUtf8(bytes))
        return Kivo::DecodeWindows1252(bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

// The same key, FTP0, FTP1 and so on, names a site in all three site sections and so ties its
// record to its security and encoding.
QString SiteKey(qsizetype index)
{
    return QStringLiteral("FTP") + QString::number(index);
}

void LogException(const char* method, const std::exception& error)
{
    qCWarning(lcFtpReg).noquote() << QStringLiteral("Exception - XFTPReg.%1: %2")
                                         .arg(QLatin1String(method), QString::fromUtf8(error.what()));
}

// The file holds scrambled passwords: it stays owner-only even when it was made
// readable for others by some other means.
void RestrictToOwner(const QString& fileName)
{
    const QFileDevice::Permissions open = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther
                                          | QFileDevice::ExeOther;
    // Permissions are set only when group or others hold some right, so a file already closed to
    // them is not touched.
    if (QFile::permissions(fileName) & open)
        QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

// ---------------------------------------------------------------------------

QString TFTPInformation::PlainPassword() const
{
    // Password itself stays scrambled; the unscrambled bytes go through DecodeFieldText because
    // older ones may be Windows-1252.
    return DecodeFieldText(Unscramble(Password, Kivo::ScrambleKeys::kFtpPassword));
}

void TFTPInformation::SetPlainPassword(const QString& plain)
{
    Password = Scramble(plain.toUtf8(), Kivo::ScrambleKeys::kFtpPassword);
}

QString GetFTPRegFileName()
{
    return Kivo::MainSettingFileName();
}

// ---------------------------------------------------------------------------

XFTPReg::XFTPReg(QString fileName)
    : m_fileName(std::move(fileName))
{
}

QString XFTPReg::FileName() const
{
    return m_fileName.isEmpty() ? GetFTPRegFileName() : m_fileName;
}

int XFTPReg::ClampPort(qint64 port)
{
    // Clamps in 64 bits before narrowing: 4294967297 would otherwise become 1 as a 32-bit int.
    return int(std::clamp<qint64>(port, kMinPort, kMaxPort));
}

QString XFTPReg::EncodeSiteLine(const TFTPInformation& site)
{
    // The order must match the indexes in DecodeSiteLine. Security and NameEncoding are not part
    // of the record; Save writes them to their own sections.
    const QStringList fields{
        EscapeField(site.Name),
        EscapeField(site.User),
        EscapeField(site.Password),
        EscapeField(site.Host),
        EscapeField(site.RootDir),
        QString::number(ClampPort(site.Port)),
        site.Passive ? QStringLiteral("1") : QStringLiteral("0"),
    };
    return Scramble(fields.join(kSeparator).toUtf8(), Kivo::ScrambleKeys::kFtpSite);
}

std::optional<TFTPInformation> XFTPReg::DecodeSiteLine(const QString& value)
{
    const QString line = DecodeFieldText(Unscramble(value, Kivo::ScrambleKeys::kFtpSite));
    const QStringList fields = SplitRecord(line);
    if (fields.size() != kFieldCount)
        return std::nullopt;
    bool ok = false;
    // An empty or non-numeric port makes the whole record unreadable, while a number out of range
    // is brought into it by ClampPort.
    const qint64 port = fields[5].toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;

    TFTPInformation site;
    site.Name = fields[0];
    site.User = fields[1];
    site.Password = fields[2];
    site.Host = fields[3];
    site.RootDir = fields[4];
    site.Port = ClampPort(port);
    // Anything but exactly "1" counts as not passive, even "1" with text after it.
    site.Passive = fields[6] == u"1";
    return site;
}

// ---------------------------------------------------------------------------

void XFTPReg::ReadOptions(const TCustomSettingFile& file)
{
    // The last argument is the default for a missing entry. The names must match those in
    // WriteOptions, or a saved option is not read back.
    const QString& s = kOptionsSection;
    AutoSizeLists = file.GetBool(s, QStringLiteral("AutoSizeLists"), true);
    AskBeforeReconnect = file.GetBool(s, QStringLiteral("AskBeforeReconnect"), false);
    AntiIdle = file.GetBool(s, QStringLiteral("AntiIdle"), false);
    IdleMode = file.GetInteger(s, QStringLiteral("IdleMode"), 0);
    AntiIdleTime = file.GetInteger(s, QStringLiteral("AntiIdleTime"), 120);
    AnonymousPWD = file.GetString(s, QStringLiteral("AnonymousPWD"), kDefaultAnonymousPassword);
    SoundConnect = file.GetString(s, QStringLiteral("SoundConnect"), QString());
    SoundTransferComplete = file.GetString(s, QStringLiteral("SoundTransferComplete"), QString());
    SoundDisconnect = file.GetString(s, QStringLiteral("SoundDisconnect"), QString());
    SoundError = file.GetString(s, QStringLiteral("SoundError"), QString());
    SoundFileExists = file.GetString(s, QStringLiteral("SoundFileExists"), QString());
    UseSoundEvents = file.GetBool(s, QStringLiteral("UseSoundEvents"), false);
    SoundAntiIdle = file.GetString(s, QStringLiteral("SoundAntiIdle"), QString());
    BigSplitter = file.GetBool(s, QStringLiteral("BigSplitter"), false);
    StartMaximized = file.GetBool(s, QStringLiteral("StartMaximized"), false);
    Verbose = file.GetBool(s, QStringLiteral("Verbose"), true);
    ShowLinesInTrees = file.GetBool(s, QStringLiteral("ShowLinesInTrees"), false);
}

void XFTPReg::WriteOptions(TCustomSettingFile& file) const
{
    const QString& s = kOptionsSection;
    file.PutBool(s, QStringLiteral("AutoSizeLists"), AutoSizeLists);
    file.PutBool(s, QStringLiteral("AntiIdle"), AntiIdle);
    file.PutInteger(s, QStringLiteral("IdleMode"), IdleMode);
    file.PutInteger(s, QStringLiteral("AntiIdleTime"), AntiIdleTime);
    file.PutBool(s, QStringLiteral("BigSplitter"), BigSplitter);
    file.PutString(s, QStringLiteral("SoundConnect"), SoundConnect);
    file.PutString(s, QStringLiteral("SoundDisconnect"), SoundDisconnect);
    file.PutString(s, QStringLiteral("SoundTransferComplete"), SoundTransferComplete);
    file.PutString(s, QStringLiteral("SoundAntiIdle"), SoundAntiIdle);
    file.PutString(s, QStringLiteral("SoundError"), SoundError);
    file.PutString(s, QStringLiteral("SoundFileExists"), SoundFileExists);
    file.PutBool(s, QStringLiteral("UseSoundEvents"), UseSoundEvents);
    file.PutBool(s, QStringLiteral("AskBeforeReconnect"), AskBeforeReconnect);
    file.PutString(s, QStringLiteral("AnonymousPWD"), AnonymousPWD);
    file.PutBool(s, QStringLiteral("ShowLinesInTrees"), ShowLinesInTrees);
    file.PutBool(s, QStringLiteral("StartMaximized"), StartMaximized);
    file.PutBool(s, QStringLiteral("Verbose"), Verbose);
}

bool XFTPReg::Load(TFTPArray& sites)
{
    try {
        const TSettingFile file(FileName());
        ReadOptions(file);
        // Collected apart, so that sites stays unchanged when reading throws; the options are read
        // before this and may have changed by then.
        TFTPArray loaded;
        const QStringList lines = file.GetSectionLines(kSitesSection);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (std::optional<TFTPInformation> site = DecodeSiteLine(ValueOf(lines[i]))) {
                const QString key = KeyOf(lines[i]);
                const int security = file.GetInteger(kSecuritySection, key, TFTPInformation::kSecurityWhenOffered);
                if (security >= TFTPInformation::kSecurityPlain && security <= TFTPInformation::kSecurityImplicit)
                    site->Security = security;
                // Windows-1252 is the one encoding taken over; another value leaves NameEncoding
                // at its default.
                if (file.GetString(kEncodingSection, key, QString()).compare(QLatin1String("Windows-1252"),
                                                                            Qt::CaseInsensitive) == 0)
                    site->NameEncoding = QStringLiteral("Windows-1252");
                loaded.append(std::move(*site));
            } else
                qCWarning(lcFtpReg).noquote()
                    << QStringLiteral("XFTPReg.Load: line %1 (\"%2\") of section %3 is no site record; "
                                      "it is skipped and kept in the file")
                           .arg(i + 1)
                           .arg(KeyOf(lines[i]), kSitesSection);
        }
        sites = std::move(loaded);
        return true;
    } catch (const std::exception& error) {
        LogException("Load", error);
        return false;
    }
}

bool XFTPReg::Save(const TFTPArray& sites)
{
    const QString fileName = FileName();
    try {
        TSettingFileLock::Modify(fileName, [&](TSettingFile& file) {
            WriteOptions(file);
            // Records that cannot be decoded are set aside before the section is dropped, or
            // saving would delete them.
            QStringList unreadable;
            for (const QString& line : file.GetSectionLines(kSitesSection)) {
                const QString value = ValueOf(line);
                if (!DecodeSiteLine(value))
                    unreadable.append(value);
            }
            file.DropSection(kSitesSection);
            file.DropSection(kSecuritySection);
            file.DropSection(kEncodingSection);
            qsizetype index = 0;
            for (const TFTPInformation& site : sites) {
                file.PutInteger(kSecuritySection, SiteKey(index), site.Security);
                file.PutString(kEncodingSection, SiteKey(index), site.NameEncoding);
                // index moves on only in this last of the three writes, so all three use one key.
                file.PutString(kSitesSection, SiteKey(index++), EncodeSiteLine(site));
            }
            // Unreadable records follow the sites under new numbers: after three sites, FTP0 to
            // FTP2, the first becomes FTP3. Their old keys and their security and encoding entries
            // are not kept.
            for (const QString& value : unreadable)
                file.PutString(kSitesSection, SiteKey(index++), value);
        });
        RestrictToOwner(fileName);
    } catch (const std::exception& error) {
        LogException("Save", error);
        return false;
    }
    // The file is written by now, so an exception from the callback is logged but Save still
    // returns true.
    try {
        if (OnSettingsSaved)
            OnSettingsSaved();
    } catch (const std::exception& error) {
        LogException("Save", error);
    }
    return true;
}
