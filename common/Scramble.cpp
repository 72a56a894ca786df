/*
 * Scrambles bytes with a running 16-bit key and packs the result into printable characters; the
 * inverse unpacks first and then runs the same key sequence. Both directions feed the key with the
 * scrambled byte, so they stay in step as long as they begin with the same start key.
 */
#include "common/Scramble.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetPosition(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return 0;
}

// The sum is widened to 32 bits, where even the largest product fits; the cast then keeps the low
// 16 bits as the next key.
std::uint16_t NextKey(std::uint16_t key, std::uint8_t scrambledByte)
{
    using namespace Kivo::ScrambleKeys;
    return static_cast<std::uint16_t>((std::uint32_t(key) + scrambledByte) * kMultiplier + kAddend);
}

}  // namespace

QString Scramble(const QByteArray& plain, std::uint16_t startKey)
{
    // Stream step: each byte is XORed with the key's high byte; the key is fed
    // with the scrambled byte.
    QByteArray bytes(plain.size(), Qt::Uninitialized);
    std::uint16_t key = startKey;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(plain[i]) ^ (key >> 8));
        bytes[i] = static_cast<char>(c);
        key = NextKey(key, c);
    }

    // Packing: groups of up to three bytes, little-endian, six bits at a time
    // starting with the least significant ones; n bytes give n + 1 characters.
    QString text;
    text.reserve(plain.size() / 3 * 4 + 3);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype n = qMin<qsizetype>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (qsizetype j = 0; j < n; ++j)
            v |= std::uint32_t(static_cast<std::uint8_t>(bytes[i + j])) << (8 * j);
        // One byte 0x41 gives "BB": its low six bits are 1, and the remaining bits are 1 again.
        for (qsizetype j = 0; j <= n; ++j)
            text += QLatin1Char(kAlphabet[(v >> (6 * j)) & 63]);
    }
    return text;
}

QByteArray Unscramble(const QString& scrambled, std::uint16_t startKey)
{
    QByteArray bytes;
    bytes.reserve(scrambled.size() / 4 * 3 + 2);
    for (qsizetype i = 0; i < scrambled.size(); i += 4) {
        const qsizetype m = qMin<qsizetype>(4, scrambled.size() - i);
        std::uint32_t v = 0;
        for (qsizetype j = 0; j < m; ++j)
            v |= std::uint32_t(AlphabetPosition(scrambled[i + j])) << (6 * j);
        // A group of m characters carries m - 1 bytes, so a full group of four gives three and a
        // pair gives one.
        for (qsizetype j = 0; j < m - 1; ++j)
            bytes.append(static_cast<char>((v >> (8 * j)) & 0xFF));
    }

    std::uint16_t key = startKey;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The scrambled value is saved before the byte is overwritten, because the next key
        // depends on it and not on the plain byte.
        const auto c = static_cast<std::uint8_t>(bytes[i]);
        bytes[i] = static_cast<char>(c ^ (key >> 8));
        key = NextKey(key, c);
    }
    return bytes;
}
