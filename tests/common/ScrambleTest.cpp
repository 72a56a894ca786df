#include "common/Scramble.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <array>

using namespace Kivo::ScrambleKeys;

namespace {

constexpr std::array kRoleKeys = {kAutoLoginLine, kLoginData, kFtpSite, kFtpPassword};

}  // namespace

TEST(Scramble, KnownVectors)
{
    // Computed by an independent implementation of the stream and packing steps.
    struct Case {
        QByteArray Plain;
        std::uint16_t Key;
        const char* Scrambled;
    };
    const Case cases[] = {
        {"A", kAutoLoginLine, "KA"},
        {"secret", kFtpPassword, "ScVdPTgB"},
        {"ftp.example.org|||21|||anna", kFtpSite, "LtzpKBYp4x5pSz0yr/6tCXsAemzoYWQgD9xm"},
        {QByteArray("\x00\x0A\x0D\xFF", 4), kLoginData, "6pJ6EB"},
        {"Passw\xF6rt", kAutoLoginLine, "boNTbkjYpWF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scramble(c.Plain, c.Key), QString::fromLatin1(c.Scrambled)) << c.Plain.toHex().constData();
        EXPECT_EQ(Unscramble(QString::fromLatin1(c.Scrambled), c.Key), c.Plain);
    }
}

TEST(Scramble, RoleKeysAreDistinct)
{
    for (size_t i = 0; i < kRoleKeys.size(); ++i)
        for (size_t j = i + 1; j < kRoleKeys.size(); ++j)
            EXPECT_NE(kRoleKeys[i], kRoleKeys[j]);
}

TEST(Scramble, LengthRule)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {5, 7}, {6, 8}, {7, 10}, {300, 400}};
    for (const auto& [plainLength, scrambledLength] : cases) {
        const QString text = Scramble(QByteArray(plainLength, 'x'), kFtpSite);
        EXPECT_EQ(text.size(), scrambledLength) << plainLength;
        EXPECT_EQ(Unscramble(text, kFtpSite).size(), plainLength);
    }
}

TEST(Scramble, RoundTripOfRandomBytesWithPrintableOutput)
{
    QRandomGenerator random(20261215);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    for (int round = 0; round < 500; ++round) {
        QByteArray plain(random.bounded(0, 80), Qt::Uninitialized);
        for (char& b : plain)
            b = static_cast<char>(random.bounded(256));
        const std::uint16_t key =
            round < int(kRoleKeys.size()) * 50 ? kRoleKeys[round % kRoleKeys.size()] : std::uint16_t(random.bounded(65536));
        const QString scrambled = Scramble(plain, key);
        for (const QChar ch : scrambled)
            ASSERT_TRUE(alphabet.contains(ch)) << "output character outside the alphabet";
        ASSERT_EQ(Unscramble(scrambled, key), plain) << "key " << key;
    }
}

TEST(Scramble, StreamStepProperties)
{
    // The first scrambled bytes of two keys differ by the XOR of the keys' high bytes.
    const QByteArray a = Unscramble(Scramble("Kennwort", 0x1234), 0);
    const QByteArray b = Unscramble(Scramble("Kennwort", 0xAB34), 0);
    EXPECT_EQ(static_cast<std::uint8_t>(a[0] ^ b[0]), std::uint8_t(0x12 ^ 0xAB));

    // A byte equal to the key's high byte scrambles to 0, which packs as "AA".
    EXPECT_EQ(Scramble(QByteArray(1, char(0x61)), kFtpPassword), QStringLiteral("AA"));

    // The wrong key gives other bytes of the same length, never an error.
    const QByteArray wrong = Unscramble(Scramble("geheim", kFtpSite), kFtpPassword);
    EXPECT_EQ(wrong.size(), 6);
    EXPECT_NE(wrong, QByteArray("geheim"));
}

TEST(Scramble, DamagedInput)
{
    const QString good = Scramble("abcdef", kLoginData);  // 8 characters
    // A lone character after the last group of four is ignored.
    EXPECT_EQ(Unscramble(good + u'Q', kLoginData), QByteArray("abcdef"));
    // Characters outside the alphabet count as its first character.
    QString damaged = good;
    damaged[2] = u'=';
    QString asFirst = good;
    asFirst[2] = u'A';
    EXPECT_EQ(Unscramble(damaged, kLoginData), Unscramble(asFirst, kLoginData));
    EXPECT_EQ(Unscramble(QString(), kLoginData), QByteArray());
}
