// The picture grabber on the real engine: the pictures of a page and of its
// same-origin frames, saved byte for byte under safe names; failures listed.

#include "ScriptedDialogs.h"
#include "support/EventWait.h"
#include "support/HttpServer.h"
#include "support/TestEnvironment.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/pagetools/GetPicsForm.h"
#include "browser/pagetools/LinkAndPictureTools.h"
#include "browser/shell/MainForm.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using KivoTest::Pause;
using KivoTest::WaitUntil;

// Lets the picture grabber work on pages shown by the real web engine and compares the saved files
// with the bytes that the server sent. Picture encodes a tiny image in one colour, so files from
// different addresses differ in content and a mix-up is noticed. A test registers its routes,
// opens the page with OpenLoaded, fetches the dialog with Grab and, where there is something to
// save, starts the download and waits for its end.
QByteArray Picture(const char* format, QRgb color)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Fixture with server, engine and main window. Factory is declared before Form because the main
// window is built on it.
class PictureGrabberEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(*Factory, Dialogs);
    // Two levels deep, so a test can look into the parent folder and see whether a file has landed
    // beside the target.
    QString Folder = KivoTest::CurrentHome().Home() + QStringLiteral("/Bilder/Ziel");

    PictureGrabberEngineTest()
    {
        QDir().mkpath(Folder);
        Form->resize(1000, 700);
        Form->show();
    }

    ~PictureGrabberEngineTest() override
    {
        // Window first, then the factory it uses, then a pause in which the engine can wind down
        // while Server is still alive.
        Form.reset();
        Factory.reset();
        Pause(300);
    }

    // Opens the address and waits for both the title and the end of loading. Returns null if no
    // view was made or the page did not come in time, so callers assert on the result.
    IWebView* OpenLoaded(const QByteArray& path, const QString& title)
    {
        IWebView* view = Form->BrowserList().AddNewBrowserInstance(Server.Url(QString::fromLatin1(path)).toString());
        if (!view || !WaitUntil([&] { return view->Title() == title && !view->IsLoading(); }))
            return nullptr;
        return view;
    }

    // Turns the callback of the grabber into a return value by waiting up to 20 seconds for it. A
    // null result has two possible meanings, so *answered tells them apart: true means the grabber
    // reported that there is no dialog, false that it did not report in time.
    TGetPicsForm* Grab(bool* answered)
    {
        TGetPicsForm* result = nullptr;
        *answered = false;
        Form->LinkAndPictureTools().GetAllBrowserPics([&](TGetPicsForm* form) {
            result = form;
            *answered = true;
        });
        WaitUntil([&] { return *answered; }, 20000);
        return result;
    }
};

TEST_F(PictureGrabberEngineTest, APageWithoutPicturesOrFramesGetsTheNoticeAndNoDialog)
{
    Server.AddPage("/leer", QStringLiteral("Leer"), QStringLiteral("<p>Nur Text</p>"));
    ASSERT_NE(OpenLoaded("/leer", QStringLiteral("Leer")), nullptr);
    bool answered = false;
    EXPECT_EQ(Grab(&answered), nullptr);
    // Rules out that the null above was only a timeout.
    EXPECT_TRUE(answered);
    EXPECT_EQ(Dialogs.Questions, QStringList{QStringLiteral("Diese Seite scheint keine Bilder zu beinhalten!")});
}

// One page gathers the difficult cases: equal names, path separators in names, an overlong name, a
// data address, a missing and an oversized picture, and frames of the same and of another origin.
// First the rows are checked, then the saved files.
TEST_F(PictureGrabberEngineTest, PicturesOfThePageAndItsFramesAreSavedByteForByteUnderSafeNames)
{
    const QByteArray red = Picture("PNG", qRgb(255, 0, 0));
    const QByteArray blue = Picture("PNG", qRgb(0, 0, 255));
    const QByteArray photo = Picture("JPEG", qRgb(0, 128, 0));
    const QByteArray evil = Picture("PNG", qRgb(1, 2, 3));
    const QByteArray longOne = Picture("PNG", qRgb(4, 5, 6));
    const QByteArray slash = Picture("PNG", qRgb(7, 8, 9));
    const QByteArray underscore = Picture("PNG", qRgb(10, 11, 12));
    const QByteArray framed = Picture("PNG", qRgb(13, 14, 15));
    // 8192 bytes of one letter, twice the limit of 4096 set below. It is no real image, which does
    // not matter, as the download is to fail on its size.
    const QByteArray large = QByteArray(8192, 'L');
    const QByteArray dataPicture = Picture("PNG", qRgb(16, 17, 18));
    const QByteArray png = "image/png";
    // 304 characters, more than the 255 bytes that common file systems allow for a name.
    const QString longName = QString(300, u'l') + QStringLiteral(".png");
    Server.AddRoute("/p/rot.png", {200, {{"Content-Type", png}}, red});
    // Same file name as the red picture but another folder and other content. If this one won over
    // the first, the comparison of the bytes would show it.
    Server.AddRoute("/q/rot.png", {200, {{"Content-Type", png}}, blue});
    Server.AddRoute("/q/ROT.PNG", {200, {{"Content-Type", png}}, blue});
    Server.AddRoute("/p/foto.jpg", {200, {{"Content-Type", "image/jpeg"}}, photo});
    // The slashes are encoded, so the server sees one path segment, but the decoded name reads
    // ../../evil.png and would lead out of the target folder if used as it is.
    Server.AddRoute("/p/..%2F..%2Fevil.png", {200, {{"Content-Type", png}}, evil});
    Server.AddRoute("/p/" + longName.toLatin1(), {200, {{"Content-Type", png}}, longOne});
    // Decoded this is a/b.png, which is saved as a_b.png and so collides with the next picture,
    // really called a_b.png. The later one becomes "a_b (2).png".
    Server.AddRoute("/p/a%2Fb.png", {200, {{"Content-Type", png}}, slash});
    Server.AddRoute("/p/a_b.png", {200, {{"Content-Type", png}}, underscore});
    Server.AddRoute("/p/fehlt.png", {404, {}, "fehlt"});
    Server.AddRoute("/p/gross.png", {200, {{"Content-Type", png}}, large});
    Server.AddRoute("/p/imframe.png", {200, {{"Content-Type", png}}, framed});
    Server.AddPage("/rahmen", QStringLiteral("Rahmen"), QStringLiteral("<img src=\"/p/imframe.png\">"));
    Server.AddPage("/fremd", QStringLiteral("Fremd"), QStringLiteral("<img src=\"/p/rot.png\">"));
    // The same server under the host name localhost. Origins are compared by scheme, host and port
    // as written, so this frame is foreign to a page opened under another host.
    const QString foreign = QStringLiteral("http://localhost:%1/fremd").arg(Server.Port());
    // Joined, not formatted: the addresses hold "%2F".
    const QString body = QStringLiteral("<img src=\"/p/rot.png\" alt=\"Rot\"><img src=\"/q/rot.png\"><img src=\"/q/ROT.PNG\">"
                                        "<img src=\"/p/foto.jpg\"><img src=\"data:image/png;base64,")
                         + QString::fromLatin1(dataPicture.toBase64())
                         + QStringLiteral("\"><img src=\"/p/..%2F..%2Fevil.png\"><img src=\"/p/") + longName
                         + QStringLiteral("\"><img src=\"/p/a%2Fb.png\"><img src=\"/p/a_b.png\">"
                                          "<img src=\"/p/fehlt.png\"><img src=\"/p/gross.png\">"
                                          "<iframe src=\"/rahmen\"></iframe><iframe src=\"")
                         + foreign + QStringLiteral("\"></iframe>");
    Server.AddPage("/bilder", QStringLiteral("Bilder"), body);
    IWebView* view = OpenLoaded("/bilder", QStringLiteral("Bilder"));
    ASSERT_NE(view, nullptr);
    // The request shows that the frame has got as far as its own picture. Grabbing earlier could
    // miss it.
    ASSERT_TRUE(Server.WaitForRequest("/p/imframe.png"));
    Pause(300);

    bool answered = false;
    TGetPicsForm* form = Grab(&answered);
    ASSERT_NE(form, nullptr);
    QStringList names;
    // Ten rows are expected. The data address has no name and gives an empty text, and the two
    // further spellings of rot.png do not get rows of their own.
    for (int row = 0; row < form->RowCount(); ++row)
        names.append(form->Row(row)->text(TGetPicsForm::NameColumn));
    // One row per name: the first of two folders wins, letter case does not count.
    EXPECT_EQ(names, QStringList({QStringLiteral("rot.png"), QStringLiteral("foto.jpg"), QString(),
                                  QStringLiteral("../../evil.png"), longName, QStringLiteral("a/b.png"),
                                  QStringLiteral("a_b.png"), QStringLiteral("fehlt.png"), QStringLiteral("gross.png"),
                                  QStringLiteral("imframe.png")}));
    EXPECT_EQ(form->Row(0)->text(TGetPicsForm::AltColumn), QStringLiteral("Rot"));
    EXPECT_EQ(form->Row(0)->text(TGetPicsForm::SizeColumn), QStringLiteral("4x3"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Bilder runterladen von 'Bilder'"));

    form->SetFolder(Folder);
    // Large enough for the tiny test pictures, too small for gross.png.
    form->Downloader().SetMaxBytes(4096);
    Dialogs.Answers = {QMessageBox::Ok};
    // The dialog may be deleted once it has finished. The guarded pointer then turns null, which
    // the wait below takes as the end of the download.
    const QPointer<TGetPicsForm> guard(form);
    form->DownloadButtonClick();
    ASSERT_TRUE(WaitUntil([&] { return !guard || !guard->IsDownloading(); }, 20000));
    ASSERT_FALSE(Dialogs.Questions.isEmpty());
    const QString report = Dialogs.Questions.last();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Ein Fehler ist aufgetreten! ("))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("fehlt.png: HTTP 404"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("gross.png: größer als"))) << report.toStdString();

    // The last argument is the position in the list counted from 1. The long name stands in row 4,
    // hence 5; the unnamed data picture in row 2 becomes bild_3.png in the same way.
    const QString longSaved = TPictureNames::SafeName(longName, QString(), 5);
    // Eight files for ten rows, since fehlt.png and gross.png fail and must not leave anything
    // behind.
    const QMap<QString, QByteArray> expected{
        {QStringLiteral("rot.png"), red},        {QStringLiteral("foto.jpg"), photo},
        {QStringLiteral("bild_3.png"), dataPicture}, {QStringLiteral("_.._evil.png"), evil},
        {longSaved, longOne},                    {QStringLiteral("a_b.png"), slash},
        {QStringLiteral("a_b (2).png"), underscore}, {QStringLiteral("imframe.png"), framed},
    };
    // Hidden and system entries are listed too, so a leftover partial file under a dotted name
    // would be noticed.
    QStringList files = QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    files.sort();
    QStringList expectedFiles = expected.keys();
    expectedFiles.sort();
    EXPECT_EQ(files, expectedFiles);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QFile file(Folder + u'/' + it.key());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << it.key().toStdString();
        EXPECT_EQ(file.readAll(), it.value()) << it.key().toStdString();
    }
    // Nothing beside the folder.
    EXPECT_EQ(QDir(Folder + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Ziel")});
    // The pictures were asked for as the page would: with the page as Referer.
    for (const KivoTest::THttpRequest& request : Server.Requests()) {
        if (request.Path == "/p/foto.jpg") {
            EXPECT_EQ(request.Header("Referer"), Server.Url(QStringLiteral("/bilder")).toEncoded());
        }
    }
}

}  // namespace
