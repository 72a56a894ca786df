/*
 * Builds the engine's display text from the version strings the Qt library reports.
 */
#include "browser/pages/engine/EngineVersion.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>

QString EngineVersionText()
{
    return QStringLiteral("Qt WebEngine %1 (Chromium %2)")
        .arg(QString::fromLatin1(qWebEngineVersion()), QString::fromLatin1(qWebEngineChromiumVersion()));
}
