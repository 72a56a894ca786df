#include "common/DesktopServices.h"

#include <QDesktopServices>

bool TQtDesktopServices::OpenUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}
