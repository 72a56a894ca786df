// The address of the command line.

#include "browser/shell/CommandLine.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Runs ParseCommandLine over a table of argument lists against a real folder, because a relative
// or plain path becomes a file address when that file exists there, while "sub dir/fehlt.html" has
// no file and stays as typed.
TEST(CommandLine, TakesTheFirstParameterThatIsNoSwitch)
{
    const QString folder = KivoTest::CurrentHome().Root();
    QDir(folder).mkpath(QStringLiteral("sub dir"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(folder + QStringLiteral("/sub dir/seite.html")).open(QIODevice::WriteOnly);
    const QString fileUrl = QUrl::fromLocalFile(folder + QStringLiteral("/sub dir/seite.html")).toString();

    const struct {
        QStringList Arguments;
        QString Address;
        bool NoSplash;
    } cases[] = {
        {{}, {}, false},
        {{"/NOSPLASH"}, {}, true},
        {{"/nosplash", "http://a.test/"}, "http://a.test/", true},
        {{"/NOALPHA", "  http://a.test/  ", "http://b.test/"}, "http://a.test/", false},
        {{"http://a.test/", "/NoSplash"}, "http://a.test/", true},
        {{"sub dir/seite.html"}, fileUrl, false},
        {{"./sub dir/../sub dir/seite.html"}, fileUrl, false},
        {{folder + "/sub dir/seite.html"}, fileUrl, false},
        {{"sub dir/fehlt.html"}, "sub dir/fehlt.html", false},
        {{"   ", "http://b.test/"}, {}, false},
    };
    for (const auto& c : cases) {
        const TStartOptions options = ParseCommandLine(c.Arguments, folder);
        EXPECT_EQ(options.Address, c.Address) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(options.NoSplash, c.NoSplash) << c.Arguments.join(' ').toStdString();
    }
}

// Leading blanks and control characters are skipped, and a tab or line break inside the scheme is
// dropped, but a space inside it is not, and the colon is required.
TEST(CommandLine, ScriptAddressesAreRecognised)
{
    const struct {
        QString Text;
        bool Script;
    } cases[] = {
        {"javascript:alert(document.cookie)", true},
        {"JavaScript:void(0)", true},
        {"  \x01javascript:x", true},
        {"java\tscr\nipt:x", true},
        {"javascript:", true},
        {"java script:x", false},
        {"javascript", false},
        {"http://a.test/?q=javascript:x", false},
        {"vbscript-like.test", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsScriptAddress(c.Text), c.Script) << c.Text.toStdString();
}

}  // namespace
