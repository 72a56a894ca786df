#include "browser/settings/LanguagePack.h"

#include "common/TextCodec.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString TextOfLine(const QString& line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    return equals < 0 ? line : line.mid(equals + 1);
}

}  // namespace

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

const QStringList& TLanguagePack::BuiltInTexts()
{
    static const QStringList table = [] {
        QFile file(QStringLiteral(":/lng/Deutsch.lng"));
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return SplitPackLines(Kivo::DecodeText(file.readAll()));
    }();
    return table;
}

QString TLanguagePack::GetText(int n) const
{
    if (n >= 0 && n < m_texts.size())
        return TextOfLine(m_texts.at(n));
    const QStringList& builtIn = BuiltInTexts();
    if (n >= 0 && n < builtIn.size() && n < BuiltInCount)
        return TextOfLine(builtIn.at(n));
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
        from = at + argument.size();
    }
    return text;
}

void TLanguagePack::UseBuiltInTexts()
{
    m_texts = BuiltInTexts();
}

bool TLanguagePack::LoadLanguageFile(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return false;
    m_texts.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_texts = SplitPackLines(Kivo::DecodeText(file.readAll()));
    return true;
}

TLanguagePack& LanguagePack()
{
    static TLanguagePack pack;
    return pack;
}
