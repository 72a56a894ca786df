/*
 * Holds a whole setting file in memory as ordered sections of text lines and converts typed values
 * to and from those lines. Loading decodes the bytes and splits them into sections; lookups then
 * go through case-folded indexes, one for the sections and one for the names in each section,
 * built when first needed. The typed getters and setters all rest on GetString and PutString.
 * Changes stay in memory until WriteFile replaces the file in one step, so whoever shares the file
 * must load, change and write under one lock.
 */
#include "common/SettingFiles.h"

#include "common/PrivateFolder.h"
#include "common/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcSettingFile, "kivo.settingfile")

namespace {

// Control characters up to code 32 count as blanks along with the space; a no-break space does
// not.
bool IsBlank(QChar ch)
{
    return ch.unicode() <= 32;
}

QString TrimLeft(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    return text.mid(start);
}

QString Trim(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString FoldCase(const QString& text)
{
    return text.toCaseFolded();
}

// The folded name of a name=value line, or a null string for an opaque line.
QString FoldedNameOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return {};
    return FoldCase(line.left(eq));
}

// The handler lives in a function-local static, so it exists from the first call on, whichever
// caller comes first. It is returned by reference so that the setter can replace it.
TSettingFile::TWarningHandler& ReadOnlyWarningHandler()
{
    static TSettingFile::TWarningHandler handler = [](const QString& message) {
        qCWarning(lcSettingFile).noquote() << message;
    };
    return handler;
}

int HexDigit(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

constexpr auto kDateFormat = Qt::ISODate;

QString NotRegularMessage(const QString& fileName)
{
    return QStringLiteral("%1 is no regular file (a FIFO, device, socket or folder); the settings are not read "
                          "from it and never written to it")
        .arg(fileName);
}

}  // namespace

// ---------------------------------------------------------------------------

ESettingFileError::ESettingFileError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

TCustomSettingFile::TCustomSettingFile(QString fileName)
    : m_fileName(std::move(fileName))
{
}

TCustomSettingFile::~TCustomSettingFile() = default;

// Takes a decimal number with an optional sign, or a hexadecimal one written "$1F" or "0x1F", both
// 31. Blanks are not skipped, so "5 " gives the default, as does any other unexpected character.
int TCustomSettingFile::ParseInteger(const QString& source, int defaultValue)
{
    QString text = source;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        text.replace(0, 2, QStringLiteral("$"));
    if (text.isEmpty())
        return defaultValue;

    if (text[0] == u'$') {
        // At most eight digits follow the "$", so the 32-bit value below cannot overflow.
        // "$FFFFFFFF" comes out as -1.
        if (text.size() == 1 || text.size() > 9)
            return defaultValue;
        quint32 value = 0;
        for (qsizetype i = 1; i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0)
                return defaultValue;
            value = value * 16 + quint32(digit);
        }
        return static_cast<int>(value);  // eight digits wrap like the 32-bit type
    }

    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        ++i;
    }
    // A sign without digits is no number.
    if (i == text.size())
        return defaultValue;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return defaultValue;
        value = value * 10 + (c - u'0');
        // Checked after each digit, so even a very long row of digits cannot overflow the 64-bit
        // value. The limit is one above the largest int to let "-2147483648" through; the same
        // digits without the minus are refused after the loop.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return defaultValue;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(value);
}

int TCustomSettingFile::GetInteger(const QString& section, const QString& name, int defaultValue) const
{
    // An empty string stands for a missing key, so a key that is missing and one with an empty
    // value both give the default.
    return ParseInteger(GetString(section, name, QString()), defaultValue);
}

void TCustomSettingFile::PutInteger(const QString& section, const QString& name, int value)
{
    PutString(section, name, QString::number(value));
}

bool TCustomSettingFile::GetBool(const QString& section, const QString& name, bool defaultValue) const
{
    // Any number other than 0 is true. A text such as "yes" is no number and gives the default.
    return GetInteger(section, name, defaultValue ? 1 : 0) != 0;
}

void TCustomSettingFile::PutBool(const QString& section, const QString& name, bool value)
{
    PutString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

qsizetype TCustomSettingFile::GetBinary(const QString& section, const QString& name, QByteArray& data) const
{
    const QString text = GetString(section, name, QString());
    data.clear();
    data.reserve(text.size() / 2);
    // Reads pairs of hex digits and stops at the first pair that is not one, keeping the bytes
    // read so far. A single digit left at the end is ignored: "4A4" gives the one byte 0x4A.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        data.append(char(high * 16 + low));
    }
    return data.size();
}

void TCustomSettingFile::PutBinary(const QString& section, const QString& name, const QByteArray& data)
{
    PutString(section, name, QString::fromLatin1(data.toHex().toUpper()));
}

QDate TCustomSettingFile::GetDate(const QString& section, const QString& name, const QDate& defaultValue) const
{
    const QDate value = QDate::fromString(GetString(section, name, QString()), kDateFormat);
    return value.isValid() ? value : defaultValue;
}

QDateTime TCustomSettingFile::GetDateTime(const QString& section, const QString& name,
                                          const QDateTime& defaultValue) const
{
    const QDateTime value = QDateTime::fromString(GetString(section, name, QString()), Qt::ISODateWithMs);
    return value.isValid() ? value : defaultValue;
}

double TCustomSettingFile::GetFloat(const QString& section, const QString& name, double defaultValue) const
{
    bool ok = false;
    // The C locale fixes the decimal point, so a file written under one user language reads the
    // same under another.
    const double value = QLocale::c().toDouble(GetString(section, name, QString()), &ok);
    return ok ? value : defaultValue;
}

QTime TCustomSettingFile::GetTime(const QString& section, const QString& name, const QTime& defaultValue) const
{
    const QTime value = QTime::fromString(GetString(section, name, QString()), Qt::ISODateWithMs);
    return value.isValid() ? value : defaultValue;
}

void TCustomSettingFile::PutDate(const QString& section, const QString& name, const QDate& value)
{
    PutString(section, name, value.toString(kDateFormat));
}

void TCustomSettingFile::PutDateTime(const QString& section, const QString& name, const QDateTime& value)
{
    PutString(section, name, value.toString(Qt::ISODateWithMs));
}

void TCustomSettingFile::PutFloat(const QString& section, const QString& name, double value)
{
    // Seventeen significant digits are enough for a double to read back as exactly the same value.
    PutString(section, name, QLocale::c().toString(value, 'g', 17));
}

void TCustomSettingFile::PutTime(const QString& section, const QString& name, const QTime& value)
{
    PutString(section, name, value.toString(Qt::ISODateWithMs));
}

bool TCustomSettingFile::HasSection(const QString& section) const
{
    // A section header without lines below it counts as missing. A line without "=" is enough to
    // make the section exist, since it adds an empty name to the list.
    return !GetKeyNames(section).isEmpty();
}

// ---------------------------------------------------------------------------

qsizetype TSettingFile::TLineList::FindName(const QString& name) const
{
    if (!m_nameIndexValid) {
        m_nameIndex.clear();
        m_nameIndex.reserve(m_lines.size());
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QString key = FoldedNameOf(m_lines[i]);
            if (!key.isNull())
                m_nameIndex.insert(key, i);  // a later line with the same name wins
        }
        m_nameIndexValid = true;
    }
    return m_nameIndex.value(FoldCase(name), -1);
}

void TSettingFile::TLineList::Append(const QString& line)
{
    m_lines.append(line);
    // An index that is not valid needs no care here: the next lookup rebuilds it from all lines. A
    // valid one gets the new position, which replaces that of an earlier line with the same name,
    // just as a rebuild would.
    if (m_nameIndexValid) {
        const QString key = FoldedNameOf(line);
        if (!key.isNull())
            m_nameIndex.insert(key, m_lines.size() - 1);
    }
}

void TSettingFile::TLineList::Replace(qsizetype index, const QString& line)
{
    // The index stays true when the line keeps its name, as in PutString.
    if (m_nameIndexValid && FoldedNameOf(m_lines[index]) != FoldedNameOf(line))
        m_nameIndexValid = false;
    m_lines[index] = line;
}

void TSettingFile::TLineList::Remove(qsizetype index)
{
    m_lines.removeAt(index);
    // Removal shifts the positions of all later lines, and an earlier line with the same name may
    // now be the one that counts, so the index has to be rebuilt.
    m_nameIndexValid = false;
}

// ---------------------------------------------------------------------------

TSettingFile::TSettingFile(const QString& fileName)
    : TCustomSettingFile(fileName)
{
    // Without a file name the object is a setting held in memory alone; WriteFile then does
    // nothing.
    if (fileName.isEmpty())
        return;
    QString reason;
    if (!IsUsableFile(fileName, &reason))
        throw ESettingFileError(reason);
    // Never blocks: a FIFO put in place after the check is refused below
    // instead of waiting for a writer.
    const int descriptor = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        // Only a missing file may pass as an empty setting. Other failures, such as a lack of
        // permission, must throw: otherwise a later WriteFile would replace settings that were
        // never read.
        if (errno == ENOENT || errno == ENOTDIR)
            return;  // missing: an empty setting
        throw ESettingFileError(QStringLiteral("%1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    }
    QFile file;
    // Once this succeeds, the QFile owns the descriptor and closes it, also when an exception
    // leaves the constructor. Until then it has to be closed by hand.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw ESettingFileError(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    }
    struct stat status {};
    // Asks about the open file and not about its path, so the answer holds for what is read next,
    // even if the path has come to name something else.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        throw ESettingFileError(NotRegularMessage(fileName));
    ClearReadOnlyFlag(descriptor);
    LoadFromData(file.readAll());
}

bool TSettingFile::IsUsableFile(const QString& fileName, QString* reason)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return true;  // missing (or unreachable): opening tells what is wrong
    if (S_ISREG(status.st_mode))
        return true;
    // lstat sees the link itself; stat follows it. A link is accepted if it leads to a regular
    // file owned by this user, and a dangling link is refused, because stat fails on it.
    if (S_ISLNK(status.st_mode)) {
        struct stat target {};
        if (::stat(path.constData(), &target) == 0 && S_ISREG(target.st_mode) && target.st_uid == ::getuid())
            return true;
        if (reason)
            *reason = QStringLiteral("%1 links to %2, which is no regular file of this user; the settings are not "
                                     "read from it and never written to it")
                          .arg(fileName, QFileInfo(fileName).symLinkTarget());
        return false;
    }
    if (reason)
        *reason = NotRegularMessage(fileName);
    return false;
}

void TSettingFile::SetReadOnlyWarningHandler(TWarningHandler handler)
{
    ReadOnlyWarningHandler() = std::move(handler);
}

void TSettingFile::ClearReadOnlyFlag(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || (status.st_mode & S_IWUSR))
        return;
    // Only our own file loses its write protection; another user's file keeps
    // its permissions.
    if (status.st_uid == ::getuid() && ::fchmod(descriptor, (status.st_mode & 07777) | S_IWUSR) == 0)
        return;
    const QString message = QStringLiteral("Von der Datei \"%1\" konnte der Schreibschutz nicht entfernt werden! "
                                           "Es können daher keine Einstellungen gespeichert werden!")
                                .arg(FileName());
    // A failure here does not stop loading: the settings are still read and the user is merely
    // warned. An empty handler silences the warning.
    if (const auto& handler = ReadOnlyWarningHandler())
        handler(message);
}

void TSettingFile::LoadFromData(const QByteArray& data)
{
    ParseLines(Kivo::DecodeTextByLine(data));
}

void TSettingFile::ParseLines(const QString& text)
{
    m_sections.clear();
    m_sectionIndexValid = false;
    // Points into m_sections, whose elements may move when a section is added. It stays usable
    // because each new header sets it again from what AddSection returns.
    TSection* current = nullptr;

    const auto handleLine = [&](QStringView raw) {
        const QString line = raw.toString();
        const QString trimmed = Trim(line);
        // Blank lines and ";" comments are not stored, so they are gone from the file after the
        // next WriteFile.
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            return;
        if (trimmed.size() >= 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            // The text between the brackets is kept as it stands, inner blanks included: "[ A ]"
            // is the section " A ".
            current = &AddSection(trimmed.mid(1, trimmed.size() - 2));
            return;
        }
        // Lines before the first section header belong nowhere and are dropped.
        if (!current)
            return;
        // The first "=" separates name and value, so a value may contain more of them. Blanks
        // around the name and before the value go, but those at the end of the value stay: " a = b
        // " is stored as "a=b ".
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            current->Lines.Append(line);
        else
            current->Lines.Append(Trim(line.left(eq)) + u'=' + TrimLeft(line.mid(eq + 1)));
    };

    // Lines end at CR LF, a lone CR or a lone LF.
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        handleLine(QStringView(text).mid(start, i - start));
        // The LF of a CR LF pair is skipped, so that the pair ends one line and not two.
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // The last line may lack a line end.
    if (start < size)
        handleLine(QStringView(text).mid(start));
}

qsizetype TSettingFile::FindSection(const QString& section) const
{
    if (!m_sectionIndexValid) {
        m_sectionIndex.clear();
        // Of several sections whose names differ at most in case, the last one takes the index
        // entry. Lookups and changes then go to that one, while the earlier ones remain in the
        // list and are written back.
        for (qsizetype i = 0; i < qsizetype(m_sections.size()); ++i)
            m_sectionIndex.insert(FoldCase(m_sections[size_t(i)].Name), i);
        m_sectionIndexValid = true;
    }
    return m_sectionIndex.value(FoldCase(section), -1);
}

TSettingFile::TSection& TSettingFile::AddSection(const QString& section)
{
    // Does not look for an existing section of that name; PutString does so before it calls. The
    // reference returned holds until sections are next added or removed.
    m_sections.push_back(TSection{section, {}});
    if (m_sectionIndexValid)
        m_sectionIndex.insert(FoldCase(section), qsizetype(m_sections.size()) - 1);
    return m_sections.back();
}

QString TSettingFile::GetString(const QString& section, const QString& name, const QString& defaultValue) const
{
    const qsizetype s = FindSection(section);
    if (s < 0)
        return defaultValue;
    const TLineList& lines = m_sections[size_t(s)].Lines;
    const qsizetype n = lines.FindName(name);
    if (n < 0)
        return defaultValue;
    const QString& line = lines.Lines()[n];
    // A key that exists with nothing after its "=" returns an empty string, not the default.
    return line.mid(line.indexOf(u'=') + 1);
}

void TSettingFile::PutString(const QString& section, const QString& name, const QString& value)
{
    // A missing section is created at the end. An existing line keeps its place but takes over the
    // spelling of the name given here, so writing "PORT" over "Port=21" changes the stored name
    // too.
    const qsizetype s = FindSection(section);
    TSection& target = s < 0 ? AddSection(section) : m_sections[size_t(s)];
    const QString line = name + u'=' + value;
    const qsizetype n = target.Lines.FindName(name);
    if (n >= 0)
        target.Lines.Replace(n, line);
    else
        target.Lines.Append(line);
}

QStringList TSettingFile::GetKeyNames(const QString& section) const
{
    QStringList names;
    const qsizetype s = FindSection(section);
    if (s < 0)
        return names;
    const QStringList& lines = m_sections[size_t(s)].Lines.Lines();
    names.reserve(lines.size());
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=" give an empty name instead of being skipped, so each entry has the
        // same position as its line in GetSectionLines.
        names.append(eq < 0 ? QString() : line.left(eq));
    }
    return names;
}

QStringList TSettingFile::GetSectionNames() const
{
    QStringList names;
    names.reserve(qsizetype(m_sections.size()));
    for (const TSection& section : m_sections)
        names.append(section.Name);
    return names;
}

QStringList TSettingFile::GetSectionLines(const QString& section) const
{
    const qsizetype s = FindSection(section);
    return s < 0 ? QStringList() : m_sections[size_t(s)].Lines.Lines();
}

void TSettingFile::DropSection(const QString& section)
{
    const qsizetype s = FindSection(section);
    if (s < 0)
        return;
    m_sections.erase(m_sections.begin() + s);
    // Sections behind the removed one have moved up, so the stored positions no longer fit.
    m_sectionIndexValid = false;
}

void TSettingFile::DropKey(const QString& section, const QString& name)
{
    const qsizetype s = FindSection(section);
    if (s < 0)
        return;
    TLineList& lines = m_sections[size_t(s)].Lines;
    const qsizetype n = lines.FindName(name);
    if (n >= 0)
        lines.Remove(n);
}

QByteArray TSettingFile::ComposeData() const
{
    QString text;
    qsizetype size = 0;
    for (const TSection& section : m_sections) {
        // Six characters cover the two brackets, the line end of the header and the blank line
        // that closes the section. Section "AB" with the line "x=1" needs 2 + 6 + 3 + 2 = 13.
        size += section.Name.size() + 6;
        for (const QString& line : section.Lines.Lines())
            size += line.size() + 2;
    }
    text.reserve(size);
    for (const TSection& section : m_sections) {
        text += u'[' + section.Name + u"]\r\n";
        for (const QString& line : section.Lines.Lines()) {
            text += line;
            text += u"\r\n";
        }
        text += u"\r\n";
    }
    // The file is written as UTF-8 without a byte order mark, whatever encoding its lines had when
    // they were read.
    return text.toUtf8();
}

void TSettingFile::WriteFile()
{
    if (FileName().isEmpty())
        return;
    const QFileInfo info(FileName());
    QString error;
    // Checked again because the path may have changed since the file was loaded.
    if (!IsUsableFile(FileName(), &error))
        throw ESettingFileError(error);
    if (!Kivo::EnsurePrivateFolder(info.absolutePath(), &error))
        throw ESettingFileError(error);

    // Determined before the commit, which is what brings a new file into being.
    const bool isNew = !info.exists();
    // QSaveFile collects the data in a temporary file and puts it in place of the old one on
    // commit. If anything fails before that, the old settings remain as they were.
    QSaveFile file(FileName());
    if (!file.open(QIODevice::WriteOnly))
        throw ESettingFileError(QStringLiteral("%1: %2").arg(FileName(), file.errorString()));
    // Set before any data is written, so the contents of a new file are not open to other users
    // even for a moment.
    if (isNew)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray data = ComposeData();
    // A short write counts as a failure and skips the commit; the temporary file is then discarded
    // when the QSaveFile is destroyed.
    if (file.write(data) != data.size() || !file.commit())
        throw ESettingFileError(QStringLiteral("%1: %2").arg(FileName(), file.errorString()));
}
