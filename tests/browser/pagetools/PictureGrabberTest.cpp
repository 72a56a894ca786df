// The picture grabber without a page: names made safe and numbered, the
// questions about existing files, and downloads from the loopback fixture.

#include "ScriptedDialogs.h"
#include "support/EventWait.h"
#include "support/HttpServer.h"
#include "support/TestEnvironment.h"

#include "browser/pagetools/GetPicsForm.h"
#include "browser/pagetools/PictureNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using KivoTest::WaitUntil;

// Checks the naming rules for saved pictures on their own, then the download dialog with picture
// lists built by hand, without a web engine. Body registers a route and returns its bytes, Open
// builds the dialog over such addresses, Run starts the download and waits, and ReadAll compares
// what is on disk. Answers for the scripted dialogs have to be set before the download starts,
// because the questions are asked while it runs. ReadAll gives empty bytes for a file that cannot
// be opened, so a missing file fails a comparison with real content.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing empties an existing file first, so this also resets a file to known content
// between two cases.
void Write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The number is filled up to four digits but never cut: 7 gives 0007 and 12345 stays whole. At the
// end it goes before the last dot, so a.b.jpg with 99 becomes a.b_0099.jpg, and a name without a
// dot gets it appended.
TEST(PictureNames, NumberingFollowsTheStartValueInFrontOrAtTheEnd)
{
    struct TCase {
        const char* Name;
        int N;
        bool AtEnd;
        const char* Expected;
    };
    const TCase cases[] = {
        {"logo.gif", 7, true, "logo_0007.gif"}, {"x.png", 8, true, "x_0008.png"},
        {"logo.gif", 7, false, "0007_logo.gif"}, {"x.png", 8, false, "0008_x.png"},
        {"logo.gif", 12345, false, "12345_logo.gif"}, {"pixel", 0, true, "pixel_0000"},
        {"a.b.jpg", 99, true, "a.b_0099.jpg"},    {"z.png", 999, false, "0999_z.png"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TPictureNames::Numbered(QString::fromUtf8(c.Name), c.N, c.AtEnd), QString::fromUtf8(c.Expected))
            << c.Name << " " << c.N;
}

// Names come from the page and may hold anything. In the first case the slashes become
// underscores, giving ".._.._.bashrc", and without the leading dots "_.._.bashrc" is left. Names
// with nothing usable, such as "/" or "..", fall back to bild_ and the position, here 3.
TEST(PictureNames, NamesFromThePageBecomeOneSafeComponent)
{
    // Also supplies the ending for the fallback name. A data address gives it through its media
    // type instead, image/jpeg becoming jpg, and an address that tells nothing gives img.
    const QString png = QStringLiteral("http://127.0.0.1/x/bild.png");
    struct TCase {
        QString Name;
        QString Address;
        QString Expected;
    };
    const TCase cases[] = {
        {QStringLiteral("../../.bashrc"), png, QStringLiteral("_.._.bashrc")},
        {QStringLiteral("/"), png, QStringLiteral("bild_3.png")},
        {QStringLiteral(".."), png, QStringLiteral("bild_3.png")},
        {QString(), png, QStringLiteral("bild_3.png")},
        {QStringLiteral("  "), QStringLiteral("data:image/jpeg;base64,AAAA"), QStringLiteral("bild_3.jpg")},
        {QString(), QStringLiteral("data:image/svg+xml,<svg/>"), QStringLiteral("bild_3.svg")},
        {QString(), QStringLiteral("http://127.0.0.1/"), QStringLiteral("bild_3.img")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b.png"), png, QStringLiteral("a_b.png")},
        {QStringLiteral("a\\b\nc.png"), png, QStringLiteral("a_b_c.png")},
        {QStringLiteral(".versteckt.png"), png, QStringLiteral("versteckt.png")},
        {QStringLiteral("Grüße.png"), png, QStringLiteral("Grüße.png")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TPictureNames::SafeName(c.Name, c.Address, 3), c.Expected) << c.Name.toStdString();

    // The second name has only 204 characters, but each ü takes two bytes in UTF-8, which makes
    // 404 bytes. A limit that counted characters would let it pass.
    const QStringList longNames{QString(300, u'x') + QStringLiteral(".png"),
                                QString(200, QChar(0x00FC)) + QStringLiteral(".gif")};
    for (const QString& longName : longNames) {
        const QString safe = TPictureNames::SafeName(longName, png, 1);
        // Measured in bytes, and 24 below the maximum rather than at it.
        EXPECT_LE(safe.toUtf8().size(), TPictureNames::MaxNameBytes - 24);
        EXPECT_EQ(QString::fromUtf8(safe.toUtf8()), safe);
        // The cut must be made in the stem, so that the ending survives and the file keeps its
        // type.
        EXPECT_EQ(safe.right(4), longName.right(4));
    }

    // One object remembers the names it has given out. The counter goes before the ending, or at
    // the end if there is none, and each name is counted separately.
    TPictureNames run;
    EXPECT_EQ(run.Unique(QStringLiteral("a_b.png")), QStringLiteral("a_b.png"));
    EXPECT_EQ(run.Unique(QStringLiteral("a_b.png")), QStringLiteral("a_b (2).png"));
    EXPECT_EQ(run.Unique(QStringLiteral("a_b.png")), QStringLiteral("a_b (3).png"));
    EXPECT_EQ(run.Unique(QStringLiteral("pixel")), QStringLiteral("pixel"));
    EXPECT_EQ(run.Unique(QStringLiteral("pixel")), QStringLiteral("pixel (2)"));
}

// Fixture for the dialog alone. Form holds a pointer to Dialogs and stands last, so it is
// destroyed before the things it uses.
class GetPicsFormTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    TScriptedDialogs Dialogs;
    QString Folder = KivoTest::CurrentHome().Home() + QStringLiteral("/Bilder");
    std::unique_ptr<TGetPicsForm> Form;

    GetPicsFormTest() { QDir().mkpath(Folder); }

    // Makes content that depends on the path: the path itself, then 100 bytes whose value is its
    // length, for example 9 for /logo.gif. A file on disk can thus be matched to the address it
    // came from.
    QByteArray Body(const QByteArray& path)
    {
        const QByteArray body = "bytes of " + path + QByteArray(100, char(path.size()));
        Server.AddRoute(path, {200, {{"Content-Type", "image/png"}}, body});
        return body;
    }

    // Replaces the dialog of an earlier call, so a reference returned before is no longer valid
    // after it. The folder is set to one that exists, which the download button needs.
    TGetPicsForm& Open(const QList<TPagePicture>& pictures)
    {
        Form = std::make_unique<TGetPicsForm>(TGetPicsForm::TParts{&Dialogs, {}, {}});
        TPagePictures page;
        page.Pictures = pictures;
        Form->SetPictures(page, QStringLiteral("Testseite"), Server.Url(QStringLiteral("/seite")));
        Form->SetFolder(Folder);
        Form->show();
        return *Form;
    }

    // Sets only name and address. The address points to the fixture server, whether or not a route
    // has been registered for it.
    TPagePicture Picture(const QString& name, const QByteArray& path)
    {
        TPagePicture picture;
        picture.Name = name;
        picture.Address = Server.Url(QString::fromLatin1(path)).toString();
        return picture;
    }

    // Starts the download and waits up to ten seconds until the dialog is accepted and idle.
    // Returns false if that does not happen, so callers assert on it.
    bool Run(TGetPicsForm& form)
    {
        form.DownloadButtonClick();
        return WaitUntil([&] { return form.result() == QDialog::Accepted && !form.IsDownloading(); }, 10000);
    }
};

// Nothing is downloaded here, so no routes are registered. A folder that does not exist switches
// the button off, and choosing one in the scripted folder dialog fills the field again.
TEST_F(GetPicsFormTest, TheRowsShowTheCountAndTheDownloadButtonNeedsAFolder)
{
    TGetPicsForm& one = Open({Picture(QStringLiteral("a.png"), "/a.png")});
    EXPECT_EQ(one.StatusText(), QStringLiteral("Ein Bild vorhanden"));
    EXPECT_EQ(one.windowTitle(), QStringLiteral("Bilder runterladen von 'Testseite'"));
    EXPECT_TRUE(one.CanDownload());
    one.SetFolder(Folder + QStringLiteral("/gibtsnicht"));
    EXPECT_FALSE(one.CanDownload());
    Dialogs.Folder = Folder;
    one.GetPathToImagesBtnClick();
    EXPECT_EQ(one.Folder(), Folder);
    EXPECT_EQ(Dialogs.Questions.value(0), QStringLiteral("Wähle den Zielordner für die Browserbilder:"));

    TGetPicsForm& two = Open({Picture(QStringLiteral("a.png"), "/a.png"), Picture(QStringLiteral("b.png"), "/b.png")});
    EXPECT_EQ(two.StatusText(), QStringLiteral("2 Bilder vorhanden"));
}

TEST_F(GetPicsFormTest, NumberedNamesCountOnlyMarkedRows)
{
    const QByteArray logo = Body("/logo.gif");
    // This route works although its row gets unmarked. If the row were downloaded by mistake, it
    // would succeed and show up as a third file.
    Body("/skip.png");
    const QByteArray x = Body("/x.png");
    TGetPicsForm& form = Open({Picture(QStringLiteral("logo.gif"), "/logo.gif"),
                               Picture(QStringLiteral("skip.png"), "/skip.png"), Picture(QStringLiteral("x.png"), "/x.png")});
    form.Row(1)->setCheckState(0, Qt::Unchecked);
    // Numbering starts at 7 at the end of the name. The unmarked row in the middle uses up no
    // number, so logo gets 0007 and x gets 0008.
    form.SetNumbering(true, 7, true);
    ASSERT_TRUE(Run(form));
    EXPECT_EQ(ReadAll(Folder + QStringLiteral("/logo_0007.gif")), logo);
    EXPECT_EQ(ReadAll(Folder + QStringLiteral("/x_0008.png")), x);
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(Dialogs.Questions.value(0), QStringLiteral("Bilderdownload erfolgreich abgeschlossen!"));
}

// Each case downloads three pictures over three existing files. With a remembered answer only the
// first file leads to a question, and the answer then holds for the other two, whether it was No
// or Yes.
TEST_F(GetPicsFormTest, ExistingFilesFollowTheAnswersAndTheRememberedAnswerNoAsWellAsYes)
{
    struct TCase {
        const char* Name;
        QList<QMessageBox::StandardButton> Answers;
        bool Remember;
        int Questions;
        // One entry per file, in the order of the names: true if the downloaded bytes must be
        // there, false if the old content must have stayed.
        QList<bool> Overwritten;
    };
    const TCase cases[] = {
        {"each asked", {QMessageBox::Yes, QMessageBox::No, QMessageBox::Yes}, false, 3, {true, false, true}},
        {"No for every file", {QMessageBox::No}, true, 1, {false, false, false}},
        {"Yes for every file", {QMessageBox::Yes}, true, 1, {true, true, true}},
    };
    const QStringList names{QStringLiteral("e1.png"), QStringLiteral("e2.png"), QStringLiteral("e3.png")};
    QList<QByteArray> bodies;
    for (const QString& name : names)
        bodies.append(Body("/" + name.toLatin1()));
    for (const TCase& c : cases) {
        // Written anew for each case, since the one before may have replaced the files.
        for (const QString& name : names)
            Write(Folder + u'/' + name, "alt");
        Dialogs.Questions.clear();
        Dialogs.Answers = c.Answers;
        // One more answer for the closing box, which comes after the questions about the files.
        Dialogs.Answers.append(QMessageBox::Ok);
        Dialogs.RememberAnswer = c.Remember;
        QList<TPagePicture> pictures;
        for (const QString& name : names)
            pictures.append(Picture(name, "/" + name.toLatin1()));
        TGetPicsForm& form = Open(pictures);
        ASSERT_TRUE(Run(form)) << c.Name;
        // The questions, then the closing box.
        EXPECT_EQ(Dialogs.Questions.size(), c.Questions + 1) << c.Name;
        EXPECT_EQ(Dialogs.Questions.value(0), QStringLiteral("Die Datei e1.png existiert schon! Überschreiben?"));
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(ReadAll(Folder + u'/' + names.at(i)), c.Overwritten.at(i) ? bodies.at(i) : QByteArray("alt"))
                << c.Name << " " << i;
        EXPECT_EQ(Dialogs.Questions.last(), QStringLiteral("Bilderdownload erfolgreich abgeschlossen!")) << c.Name;
    }
}

// Five pictures, of which one is saved. The others fail for different reasons: a 404, a size over
// the limit, an address that is not allowed, and a link in the target folder that leads elsewhere.
TEST_F(GetPicsFormTest, FailuresAreListedAndLeaveNoFileAndPlantedLinksAreNotWrittenThrough)
{
    const QByteArray good = Body("/gut.png");
    Server.AddRoute("/fehlt.png", {404, {}, "nicht da"});
    // Four times the limit of 1024 bytes set below, while gut.png has only 117 bytes.
    Server.AddRoute("/gross.png", {200, {{"Content-Type", "image/png"}}, QByteArray(4096, 'g')});
    const QString outside = KivoTest::CurrentHome().Home() + QStringLiteral("/aussen.png");
    Write(outside, "aussen");
    // Occupies the name of a picture inside the target folder and leads to a file outside it.
    // Simply opening that name for writing would overwrite the outside file.
    ASSERT_TRUE(QFile::link(outside, Folder + QStringLiteral("/link.png")));
    // The server delivers this picture, so its failure can only come from the link.
    Body("/link.png");

    // Built by hand because Picture makes only addresses of the fixture server.
    TPagePicture ftp;
    ftp.Name = QStringLiteral("ftp.png");
    ftp.Address = QStringLiteral("ftp://127.0.0.1:9/ftp.png");
    TGetPicsForm& form = Open({Picture(QStringLiteral("gut.png"), "/gut.png"), Picture(QStringLiteral("fehlt.png"), "/fehlt.png"),
                               Picture(QStringLiteral("gross.png"), "/gross.png"), ftp,
                               Picture(QStringLiteral("link.png"), "/link.png")});
    form.Downloader().SetMaxBytes(1024);
    // Yes allows link.png to be overwritten, the only name already taken in the folder. Even with
    // this consent the outside file must keep its content.
    Dialogs.Answers = {QMessageBox::Yes, QMessageBox::Ok};
    ASSERT_TRUE(Run(form));

    EXPECT_EQ(ReadAll(Folder + QStringLiteral("/gut.png")), good);
    EXPECT_EQ(ReadAll(outside), QByteArray("aussen"));
    EXPECT_TRUE(QFileInfo(Folder + QStringLiteral("/link.png")).isSymLink());
    // Neither failed download may leave a file, not even a hidden one. The link is listed because
    // it was there before and still leads to an existing file.
    QStringList files = QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    files.sort();
    EXPECT_EQ(files, QStringList({QStringLiteral("gut.png"), QStringLiteral("link.png")}));

    QStringList failures = form.Failures();
    // Sorted because the test does not depend on the order in which the failures came in.
    failures.sort();
    // The limit of 1024 bytes is 1024 / 1048576 = 0.0009765625 MiB, shown with four significant
    // digits.
    EXPECT_EQ(failures, QStringList({QStringLiteral("fehlt.png: HTTP 404"), QStringLiteral("ftp.png: nicht erlaubt"),
                                     QStringLiteral("gross.png: größer als 0.0009766 MiB"),
                                     QStringLiteral("link.png: nicht erlaubt")}));
    ASSERT_FALSE(Dialogs.Questions.isEmpty());
    EXPECT_TRUE(Dialogs.Questions.last().startsWith(QStringLiteral("Ein Fehler ist aufgetreten! (")));
    EXPECT_TRUE(Dialogs.Questions.last().contains(QStringLiteral("fehlt.png: HTTP 404")));
}

// With all rows unmarked the dialog has to be accepted before DownloadButtonClick returns, so the
// test does not wait. The success box is the only message.
TEST_F(GetPicsFormTest, NoMarkedRowEndsAtOnceWithTheSuccessBox)
{
    TGetPicsForm& form = Open({Picture(QStringLiteral("a.png"), "/a.png")});
    form.MarkAll(false);
    Dialogs.Answers = {QMessageBox::Ok};
    form.DownloadButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Dialogs.Questions, QStringList{QStringLiteral("Bilderdownload erfolgreich abgeschlossen!")});
}

// A picture of the dialog, written to KIVO_SCREENSHOTS (or a temporary folder).
TEST_F(GetPicsFormTest, Picture)
{
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariableIsSet("KIVO_SCREENSHOTS") ? qEnvironmentVariable("KIVO_SCREENSHOTS")
                                                                          : temporary.path();
    QDir().mkpath(folder);
    QList<TPagePicture> pictures;
    const char* names[] = {"logo.png", "kopf.jpg", "pfeil-links.gif", "../../evil.png", "foto_2024.jpg"};
    int i = 0;
    for (const char* name : names) {
        TPagePicture picture = Picture(QString::fromUtf8(name), "/bilder/" + QByteArray(name));
        // Raises the counter that the following lines use. The first picture is 40 by 30 with 1234
        // bytes, the second 80 by 60 with 2468, and only the odd ones get an alternative text, so
        // the columns show different content.
        picture.Width = 40 * ++i;
        picture.Height = 30 * i;
        picture.Bytes = 1234 * i;
        picture.Alt = i % 2 ? QStringLiteral("Bild %1").arg(i) : QString();
        pictures.append(picture);
    }
    TGetPicsForm& form = Open(pictures);
    // Row 3 is ../../evil.png, so the picture also shows an unmarked row.
    form.Row(3)->setCheckState(0, Qt::Unchecked);
    form.SetNumbering(true, 1, true);
    form.resize(820, 480);
    KivoTest::Pause(200);
    EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/GetPicsForm.png")));
}

}  // namespace
