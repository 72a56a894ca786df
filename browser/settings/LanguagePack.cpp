/*
 * Holds the interface texts as numbered lines and hands them out by number. The built-in German
 * table and the pack files take the same path: DecodePackText, SplitPackLines, then
 * DecodePackLines. LoadLanguageData compares a pack with the German table and replaces lines whose
 * placeholders differ, and GetText falls back to that table for numbers the pack lacks.
 * UseLanguage chooses between a pack and the built-in texts, and LanguagePack gives the one object
 * the program shares.
 */
#include "browser/settings/LanguagePack.h"

#include "common/TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// The part after the first "=", so "5=a=b" gives "a=b"; a line without one is text as a whole.
// What stands before it is not read, since a text's number is its position. The view points into
// the line, which must outlive it.
QStringView TextOfLine(const QString& line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    return equals < 0 ? QStringView(line) : QStringView(line).mid(equals + 1);
}

qsizetype PlaceholderCount(QStringView text)
{
    // Counted by hand: QStringView::count gives -1 for a text shorter than "%s".
    qsizetype count = 0;
    // Going on two characters after each hit counts "%s%s" as 2.
    for (qsizetype at = text.indexOf(u"%s"); at >= 0; at = text.indexOf(u"%s", at + 2))
        ++count;
    return count;
}

QString DecodePackText(const QByteArray& bytes)
{
    // The byte order mark is cut off by hand, and its two bytes decide the byte order.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(QByteArrayView(bytes).sliced(2));
    return Kivo::DecodeText(bytes);
}

bool IsControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

}  // namespace

const QString TLanguagePack::BuiltInName = QStringLiteral("Deutsch (German)");

TLanguagePack::TLanguagePack()
    : m_texts(BuiltInTexts())
{
}

QStringList TLanguagePack::SplitPackLines(const QString& text)
{
    // Line ends: CR LF, a lone CR or a lone LF. A final line end closes the last
    // line and does not start another.
    QStringList lines;
    QString current;
    bool open = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // Empty lines are kept, because dropping one would shift the number of every text
            // after it: "a\n\nb" gives three lines.
            lines.append(current);
            current.clear();
            open = false;
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current.append(c);
            open = true;
        }
    }
    if (open)
        lines.append(current);
    return lines;
}

QStringList TLanguagePack::DecodePackLines(const QByteArray& bytes)
{
    QStringList lines = SplitPackLines(DecodePackText(bytes));
    for (QString& line : lines) {
        // Control characters go only after the split, since line ends are control characters too.
        // The length is measured on what remains.
        line.removeIf(IsControl);
        if (line.size() > MaxLineLength)
            line.truncate(MaxLineLength);
    }
    return lines;
}

const QStringList& TLanguagePack::BuiltInTexts()
{
    // Read once, on first use. If the resource cannot be opened, the table stays empty for the
    // rest of the run.
    static const QStringList table = [] {
        QFile file(QStringLiteral(":/lng/Deutsch.lng"));
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return DecodePackLines(file.readAll());
    }();
    return table;
}

int TLanguagePack::BuiltInCount()
{
    return int(BuiltInTexts().size());
}

QString TLanguagePack::GetText(int n) const
{
    // A pack may be shorter than the German table: with 700 lines in the pack, number 788 comes
    // from the built-in texts. A negative number or one beyond both tables gives the message
    // below.
    if (n >= 0 && n < m_texts.size())
        return TextOfLine(m_texts.at(n)).toString();
    const QStringList& builtIn = BuiltInTexts();
    if (n >= 0 && n < builtIn.size())
        return TextOfLine(builtIn.at(n)).toString();
    return QStringLiteral("Invalid LangID [%1]").arg(n);
}

QString TLanguagePack::Format(int n, const QStringList& arguments) const
{
    QString text = GetText(n);
    qsizetype from = 0;
    for (const QString& argument : arguments) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, argument);
        // The search goes on behind the inserted argument, so a "%s" inside it is left alone: "%s
        // of %s" with "a%s" and "b" becomes "a%s of b". Surplus arguments are ignored and surplus
        // placeholders stay.
        from = at + argument.size();
    }
    return text;
}

QString TLanguagePack::LanguageCode() const
{
    const QString code = GetText(LanguageCodeNumber).trimmed();
    return code.isEmpty() ? QStringLiteral("de") : code;
}

void TLanguagePack::UseBuiltInTexts()
{
    m_texts = BuiltInTexts();
}

// A missing or oversized file leaves the current texts untouched, while one that cannot be opened
// clears them, so that GetText answers from the German table.
bool TLanguagePack::LoadLanguageFile(const QString& fileName, QStringList* problems)
{
    const auto report = [problems](const QString& text) {
        if (problems)
            problems->append(text);
    };
    const QFileInfo info(fileName);
    if (!info.exists())
        return false;
    if (info.size() > MaxFileSize) {
        report(QStringLiteral("Language file '%1' refused: larger than %2 bytes").arg(fileName).arg(MaxFileSize));
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_texts.clear();
        report(QStringLiteral("Language file '%1' could not be read: %2").arg(fileName, file.errorString()));
        return false;
    }
    // The size may have changed since it was checked.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    // Reading one byte more than allowed tells a file that is too large from one that exactly
    // reaches the limit.
    if (bytes.size() > MaxFileSize) {
        report(QStringLiteral("Language file '%1' refused: larger than %2 bytes").arg(fileName).arg(MaxFileSize));
        return false;
    }
    LoadLanguageData(bytes, fileName, problems);
    return true;
}

void TLanguagePack::LoadLanguageData(const QByteArray& bytes, const QString& fileName, QStringList* problems)
{
    m_texts = DecodePackLines(bytes);
    const QStringList& builtIn = BuiltInTexts();
    // Stops at the shorter table; pack lines beyond the German ones have nothing to be compared
    // with.
    for (qsizetype n = 0; n < m_texts.size() && n < builtIn.size(); ++n) {
        const QStringView german = TextOfLine(builtIn.at(n));
        // Only the number of placeholders counts. A pack line with two "%s" against one in German
        // is replaced, since Format would leave the second one visible.
        if (PlaceholderCount(TextOfLine(m_texts.at(n))) == PlaceholderCount(german))
            continue;
        if (problems) {
            problems->append(QStringLiteral("Language file '%1', text %2: the placeholders differ from the German "
                                            "text, which is used instead")
                                 .arg(fileName)
                                 .arg(n));
        }
        m_texts[n] = builtIn.at(n);
    }
}

// False means the wanted pack was refused or could not be read; the built-in texts are then in
// use. A plain name without a pack file is no failure: it selects the built-in texts and gives
// true.
bool TLanguagePack::UseLanguage(const QString& name, QStringList* problems)
{
    // Must come before PackFileName, which puts the name into a path unchanged.
    if (!IsPlainName(name)) {
        UseBuiltInTexts();
        if (problems)
            problems->append(QStringLiteral("UseLanguage '%1' is no plain language name; the built-in texts are used")
                                 .arg(name.left(100)));
        return false;
    }
    const QString fileName = PackFileName(name);
    if (!QFileInfo::exists(fileName)) {
        UseBuiltInTexts();
        return true;
    }
    if (LoadLanguageFile(fileName, problems))
        return true;
    UseBuiltInTexts();
    return false;
}

bool TLanguagePack::IsPlainName(const QString& name)
{
    if (name.isEmpty() || name.size() > 100)
        return false;
    // Without separators and "..", the name can only mean a file directly in the pack folder.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral("..")))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return IsControl(c); });
}

// Set by the build from the install folders; this is their usual layout.
#ifndef KIVO_PACKS_FROM_PROGRAM
#define KIVO_PACKS_FROM_PROGRAM "../share/kivobrowser"
#endif

QString TLanguagePack::PackFolder()
{
    // An installed program finds its packs in the data folder of its prefix,
    // a built one beside itself.
    const QString program = QCoreApplication::applicationDirPath();
    // The literals join at compile time. With the default value, a program in /usr/bin looks in
    // /usr/share/kivobrowser.
    const QString installed = QDir::cleanPath(program + QStringLiteral("/" KIVO_PACKS_FROM_PROGRAM));
    return QFileInfo(installed).isDir() ? installed : program;
}

QString TLanguagePack::PackFileName(const QString& name)
{
    return PackFolder() + QLatin1Char('/') + name + QStringLiteral(".lng");
}

QStringList TLanguagePack::AvailableLanguages()
{
    QStringList names;
    const QDir folder(PackFolder());
    for (const QString& file :
         folder.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        QString name = file;
        name.remove(QStringLiteral(".lng"));
        // The same test as in UseLanguage, so a name it would turn down is not offered.
        if (IsPlainName(name))
            names.append(name);
    }
    return names;
}

TLanguagePack& LanguagePack()
{
    // Created on the first call with the built-in texts; callers share it by reference, so a
    // language change reaches all of them.
    static TLanguagePack pack;
    return pack;
}
