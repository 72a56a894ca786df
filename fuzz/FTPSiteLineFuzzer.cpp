// libFuzzer target for the FTP site record reader. The input is the plain record
// line; any line must decode without a fault, and a site that decodes must
// survive being written and read again.

#include "common/FTPReg.h"
#include "common/Scramble.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QString value = Scramble(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                   Kivo::ScrambleKeys::kFtpSite);
    const std::optional<TFTPInformation> site = XFTPReg::DecodeSiteLine(value);
    if (!site)
        return 0;
    (void)site->PlainPassword();
    const std::optional<TFTPInformation> again = XFTPReg::DecodeSiteLine(XFTPReg::EncodeSiteLine(*site));
    if (!again || !(*again == *site))
        std::abort();
    return 0;
}
