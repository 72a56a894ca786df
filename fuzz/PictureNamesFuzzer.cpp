// Picture names as a page or a server may send them, and the picture list of
// the page script as any JSON: the saved name is always one safe path
// component within the length limit, also after numbering and making it
// unique in a run.

#include "browser/pagetools/PictureNames.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckName(const QString& name)
{
    Check(!name.isEmpty());
    Check(!name.startsWith(u'.'));
    Check(!name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)));
    Check(name.toUtf8().size() <= TPictureNames::MaxNameBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\n');
    const QString name = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString address = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

    TPictureNames run;
    for (int n : {0, 7, 1000000}) {
        const QString safe = TPictureNames::SafeName(name, address, n);
        CheckName(safe);
        CheckName(run.Unique(TPictureNames::Numbered(safe, n, n % 2 == 0)));
        CheckName(run.Unique(TPictureNames::Numbered(safe, n, n % 2 == 0)));
    }

    const TPagePictures pictures = TPictureNames::FromScript(QJsonDocument::fromJson(input).object());
    Check(pictures.Pictures.size() <= TPictureNames::MaxPictures);
    for (const TPagePicture& picture : pictures.Pictures)
        Check(!picture.Address.isEmpty());
    return 0;
}
