#pragma once

// Reversible scrambling of passwords and of whole records that hold passwords,
// so that they are not stored as plain text in the setting file. The output uses
// only letters, digits, "+" and "/". This hides a secret from a casual look; it is
// no encryption: the setting file itself is owner-only.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace Kivo::ScrambleKeys {

// These values are part of the stored data: text scrambled with them can only be
// unscrambled with the same values. They are fixed for the life of stored data
// and must never change.
inline constexpr std::uint16_t kMultiplier = 0x9E35;  // 40501
inline constexpr std::uint16_t kAddend = 0x3C6F;      // 15471

inline constexpr std::uint16_t kAutoLoginLine = 0x4B31;  // each line of section AutoLogin
inline constexpr std::uint16_t kLoginData = 0x7A52;      // the login data field of an autologin record
inline constexpr std::uint16_t kFtpSite = 0x2D9C;        // each line of section FTPSiteInformation
inline constexpr std::uint16_t kFtpPassword = 0x61E7;    // the password field of an FTP site

}  // namespace Kivo::ScrambleKeys

// Scrambles any bytes under a start key into printable text.
QString Scramble(const QByteArray& plain, std::uint16_t startKey);

// The inverse of Scramble for the same start key. Characters outside the output
// alphabet count as its first character; a lone last character is ignored.
QByteArray Unscramble(const QString& scrambled, std::uint16_t startKey);
