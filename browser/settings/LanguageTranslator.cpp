#include "browser/settings/LanguageTranslator.h"

#include "browser/settings/LanguagePack.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QPointer>

#include <charconv>
#include <cstring>

QString TLanguageTranslator::translate(const char*, const char*, const char* disambiguation, int) const
{
    const int number = TextNumber(disambiguation);
    return number < 0 ? QString() : LangText(number);
}

int TLanguageTranslator::TextNumber(const char* disambiguation)
{
    if (!disambiguation || !*disambiguation)
        return -1;
    const char* end = disambiguation + std::strlen(disambiguation);
    int number = -1;
    const auto [rest, error] = std::from_chars(disambiguation, end, number);
    if (error != std::errc() || rest != end || number < 0)
        return -1;
    return number;
}

void TLanguageTranslator::InstallLanguage()
{
    auto* application = QCoreApplication::instance();
    if (!application)
        return;
    static QList<QPointer<QTranslator>> installed;
    for (const QPointer<QTranslator>& translator : std::as_const(installed)) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator.data();
        }
    }
    installed.clear();

    // Qt's own texts first: the pack's translator, installed last, is asked first.
    const QString code = LanguagePack().LanguageCode();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase", "qtwebengine", "qscintilla"}) {
        auto* translator = new QTranslator(application);
        if (translator->load(QString::fromLatin1(catalogue) + QLatin1Char('_') + code, folder)
            && QCoreApplication::installTranslator(translator))
            installed.append(translator);
        else
            delete translator;
    }
    auto* pack = new TLanguageTranslator(application);
    QCoreApplication::installTranslator(pack);
    installed.append(pack);
}
