/*
 * Looks up interface texts by the number written in a string's disambiguation, and keeps the
 * application's installed translators in step with the pack in use. Each lookup asks the shared
 * pack afresh, so a changed pack answers at once, but InstallLanguage has to run before widgets
 * learn of the change. Separately from this, the configured pack's language code is checked and
 * handed to the engine through an environment variable.
 */
#include "browser/settings/LanguageTranslator.h"

#include "browser/settings/LanguagePack.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QList>
#include <QPointer>
#include <QRegularExpression>

#include "common/SettingFiles.h"

#include <charconv>
#include <cstring>

QString TLanguageTranslator::translate(const char*, const char*, const char* disambiguation, int) const
{
    // A null string tells Qt that this translator has no answer, so it goes on to those installed
    // earlier. Strings without a number get their translation that way.
    const int number = TextNumber(disambiguation);
    return number < 0 ? QString() : LangText(number);
}

int TLanguageTranslator::TextNumber(const char* disambiguation)
{
    if (!disambiguation || !*disambiguation)
        return -1;
    const char* end = disambiguation + std::strlen(disambiguation);
    int number = -1;
    // The whole string has to be the number: "17" gives 17, while "17a", " 17" and "-3" give -1,
    // as does a number too large for int.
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
    // Qt's catalogues are read once per language and kept for the next switch.
    static QHash<QString, QList<QPointer<QTranslator>>> catalogues;
    // The application owns the translators as their parent and deletes them; the guarded pointers
    // in these statics then become null instead of dangling.
    static QList<QPointer<QTranslator>> installed;
    for (const QPointer<QTranslator>& translator : std::as_const(installed)) {
        if (translator)
            QCoreApplication::removeTranslator(translator);
    }
    installed.clear();

    // Qt's own texts first: the pack's translator, installed last, is asked first.
    const QString code = LanguagePack().LanguageCode();
    if (!catalogues.contains(code)) {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // This creates the entry even when no catalogue loads, so a language without any is not
        // searched for again.
        QList<QPointer<QTranslator>>& loaded = catalogues[code];
        for (const char* catalogue : {"qtbase", "qtwebengine", "qscintilla"}) {
            auto* translator = new QTranslator(application);
            if (translator->load(QString::fromLatin1(catalogue) + QLatin1Char('_') + code, folder))
                loaded.append(translator);
            else
                delete translator;
        }
    }
    for (const QPointer<QTranslator>& translator : std::as_const(catalogues[code])) {
        if (translator && QCoreApplication::installTranslator(translator))
            installed.append(translator);
    }
    static QPointer<TLanguageTranslator> pack;
    if (!pack)
        pack = new TLanguageTranslator(application);
    QCoreApplication::installTranslator(pack);
    installed.append(pack.data());
}

QString TLanguageTranslator::EngineLanguageCode(const QString& code)
{
    // The code comes from a pack file and ends up on the engine's command line:
    // only the plain shape of a language tag passes.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8}){0,2}$"));
    const QString trimmed = code.trimmed();
    return shape.match(trimmed).hasMatch() ? trimmed : QString();
}

QString TLanguageTranslator::PrepareEngineLanguage(const QString& settingsFile)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--lang="))
        return {};
    TLanguagePack pack;
    // A local pack leaves the shared one untouched. The result can be ignored, because after a
    // failure the built-in table is in use.
    pack.UseLanguage(ConfiguredLanguage(settingsFile));
    const QString code = EngineLanguageCode(pack.LanguageCode());
    if (code.isEmpty())
        return {};
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--lang=" + code.toLatin1();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    return code;
}

QString TLanguageTranslator::ConfiguredLanguage(const QString& settingsFile)
{
    try {
        const TSettingFile file(settingsFile);
        return file.GetString(QStringLiteral("Options"), QStringLiteral("UseLanguage"), TLanguagePack::BuiltInName);
    } catch (const std::exception&) {
        // An unreadable file is reported when the window loads it.
        return TLanguagePack::BuiltInName;
    }
}
