// The status log: line form, order and repeat rule, switches, saving, the log
// file at exit and the exception lines of the handlers.

#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/ExceptionReport.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/StatusLog.h"
#include "browser/shell/StatusMemo.h"
#include "browser/shell/TerminationSignals.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace {

const QDateTime kNoon(QDate(2003, 12, 15), QTime(13, 42, 7));

QStringList Messages(const TStatusLog& log)
{
    QStringList messages;
    for (const QString& line : log.Lines())
        messages.append(line.mid(line.indexOf(QLatin1Char(';')) + 3));
    return messages;
}

TEST(StatusLog, NewestOnTopWithoutRepeatingTheNewest)
{
    const struct {
        QStringList Added;
        QStringList Expected;  // newest first
    } cases[] = {
        {{"a", "a"}, {"a"}},
        {{"a", "b", "a"}, {"a", "b", "a"}},
        {{"a", "b", "b", "b"}, {"b", "a"}},
        {{"x; y", "x; y"}, {"x; y"}},
        {{"", ""}, {""}},
    };
    for (const auto& c : cases) {
        TStatusLog log;
        log.SetClock([] { return kNoon; });
        for (const QString& message : c.Added)
            log.Add(message, false);
        EXPECT_EQ(Messages(log), c.Expected) << c.Added.join('|').toStdString();
    }
}

TEST(StatusLog, LineIsDateTimeSemicolonTwoBlanksMessage)
{
    TStatusLog log;
    log.SetClock([] { return kNoon; });
    QSignalSpy added(&log, &TStatusLog::LineAdded);
    log.Add(QStringLiteral("Lade http://x.test/"), false);
    log.Add(QStringLiteral("Exception - T.M: kaputt"), true);
    EXPECT_EQ(log.Lines(), (QStringList{QStringLiteral("15.12.2003 13:42:07;  Exception - T.M: kaputt"),
                                        QStringLiteral("15.12.2003 13:42:07;  Lade http://x.test/")}));
    ASSERT_EQ(added.count(), 2);
    EXPECT_TRUE(added.at(1).at(1).toBool());
}

TEST(StatusLog, SwitchesSilenceIt)
{
    TStatusLog disabled;
    disabled.SetSettings({true, false, true});
    QSignalSpy shown(&disabled, &TStatusLog::ShowRequested);
    disabled.Add(QStringLiteral("info"), false);
    disabled.Add(QStringLiteral("error"), true);
    EXPECT_TRUE(disabled.Lines().isEmpty());
    EXPECT_EQ(shown.count(), 0) << "not shown on errors either";

    TStatusLog closing;
    closing.SetClosing();
    closing.Add(QStringLiteral("error"), true);
    EXPECT_TRUE(closing.Lines().isEmpty());
}

TEST(StatusLog, LogFileStampDropsSecondsAndTheFirstColon)
{
    const struct {
        QDateTime When;
        QString Stamp;
    } cases[] = {
        {kNoon, QStringLiteral("15.12.2003 1342")},
        {QDateTime(QDate(2004, 2, 1), QTime(9, 5, 59)), QStringLiteral("01.02.2004 0905")},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 0)), QStringLiteral("31.12.2026 2359")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStatusLog::LogFileStamp(c.When), c.Stamp);
    EXPECT_EQ(TStatusLog::LogFileName(QStringLiteral("15.12.2003 1342")), QStringLiteral("Log (15.12.2003 1342).txt"));
    EXPECT_EQ(TStatusLog::LogFileName(QString()), QStringLiteral("Log ().txt"));
}

TEST(StatusMemo, AddressesBecomeLinksAndTextIsEscaped)
{
    EXPECT_EQ(TStatusMemo::LineToHtml(QStringLiteral("<b> http://x.test/?a=1&b=2 ok"), false),
              QStringLiteral("<span style=\"white-space:pre;\">&lt;b&gt; <a href=\"http://x.test/?a=1&amp;b=2\">"
                             "http://x.test/?a=1&amp;b=2</a> ok</span>"));
    TStatusMemo memo;
    TStatusLog log;
    memo.Attach(&log);
    log.Add(QStringLiteral("eins"), false);
    log.Add(QStringLiteral("zwei"), false);
    EXPECT_TRUE(memo.toPlainText().startsWith(log.Lines().first()));
    EXPECT_EQ(memo.toPlainText().split('\n').size(), 2);
}

class MainFormLogTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(Factory, Dialogs);

    static QStringList LogFiles()
    {
        return QDir(TMainForm::LogFolder()).entryList({QStringLiteral("Log (*).txt")}, QDir::Files);
    }
};

TEST_F(MainFormLogTest, SaveLogAsTXTWritesNewestFirstOwnerOnly)
{
    Form->AddToLittleMemo(QStringLiteral("erste"), false);
    Form->AddToLittleMemo(QStringLiteral("zweite"), false);
    const QString file = KivoTest::CurrentHome().Root() + QStringLiteral("/status.txt");
    ASSERT_TRUE(Form->SaveLogAsTXT(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("zweite"));
    EXPECT_TRUE(lines[1].endsWith("erste"));
    EXPECT_EQ(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_TRUE(Messages(Form->StatusLog()).first().startsWith(QStringLiteral("Logfile ") + file));

    EXPECT_FALSE(Form->SaveLogAsTXT(QStringLiteral("/nonexistent-folder/x.txt")));
    EXPECT_TRUE(Messages(Form->StatusLog()).first().startsWith(
        QStringLiteral("Beim speichern vom Logfile in /nonexistent-folder/x.txt ist ein Fehler aufgetreten! (")));
}

TEST_F(MainFormLogTest, ErrorLineShowsTheHiddenLogWhenAsked)
{
    KivoTest::PrepareSettings({{"Options", "ShowLogOnException", QStringLiteral("1")}});
    Form->show();
    ASSERT_FALSE(Form->IsStatusPanelShown());
    Form->AddToLittleMemo(QStringLiteral("nur Info"), false);
    EXPECT_FALSE(Form->IsStatusPanelShown());
    Form->AddToLittleMemo(QStringLiteral("Exception - X.Y: z"), true);
    EXPECT_TRUE(Form->IsStatusPanelShown());
}

TEST_F(MainFormLogTest, HandlersReportExceptionsAsOneLine)
{
    const auto log = [this](const QString& m, bool e) { Form->AddToLittleMemo(m, e); };
    EXPECT_FALSE(Kivo::Guarded(log, "TBrowserList.AddNewBrowserInstance", [] { throw std::runtime_error("kaputt"); }));
    EXPECT_FALSE(Kivo::Guarded(log, "TMainForm.FormShow", [] { throw 42; }));
    EXPECT_TRUE(Kivo::Guarded(log, "TMainForm.FormShow", [] {}));
    EXPECT_EQ(Messages(Form->StatusLog()),
              (QStringList{QStringLiteral("Exception - TMainForm.FormShow: unknown error"),
                           QStringLiteral("Exception - TBrowserList.AddNewBrowserInstance: kaputt")}));
}

TEST_F(MainFormLogTest, AskWithRememberReturnsTheDefaultWhenRemembered)
{
    bool remember = true;
    EXPECT_EQ(Form->AskWithRemember({}, QStringLiteral("?"), TDialogType::Question, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No, remember),
              QMessageBox::No);
    EXPECT_TRUE(Dialogs.Questions.isEmpty());

    remember = false;
    Dialogs.Answers = {QMessageBox::Yes};
    Dialogs.RememberAnswer = true;
    EXPECT_EQ(Form->AskWithRemember({}, QStringLiteral("Frage"), TDialogType::Question,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No, remember),
              QMessageBox::Yes);
    EXPECT_TRUE(remember);
}

struct TExitCase {
    bool SaveLog;
    bool AskForClose;
    QMessageBox::StandardButton Answer;
    bool Closes;
    bool LogWritten;
};

std::string CaseName(const TExitCase& c)
{
    return std::string(c.SaveLog ? "SaveLog" : "NoLog") + (c.AskForClose ? (c.Closes ? "AskYes" : "AskNo") : "");
}

void PrintTo(const TExitCase& c, std::ostream* out)
{
    *out << CaseName(c);
}

class ShutdownOrder : public MainFormLogTest, public ::testing::WithParamInterface<TExitCase> {};

TEST_P(ShutdownOrder, AsksThenClosesThenWritesTheLog)
{
    const TExitCase& c = GetParam();
    KivoTest::PrepareSettings({{"Logging", "SaveLog", KivoTest::Flag(c.SaveLog)},
                               {"Options", "AskForClose", KivoTest::Flag(c.AskForClose)}});
    Form->show();
    Form->AddToLittleMemo(QStringLiteral("vor dem Ende"), false);
    Dialogs.Answers = {c.Answer};

    EXPECT_EQ(Form->close(), c.Closes);
    EXPECT_EQ(Form->Closing, c.Closes);
    EXPECT_EQ(Dialogs.Questions.size(), c.AskForClose ? 1 : 0);
    if (c.AskForClose) {
        EXPECT_EQ(Dialogs.Questions.first(), LangText(209));
    }
    if (!c.Closes) {
        EXPECT_EQ(Form->BrowserList().Count(), 1);
        return;
    }
    Form->AddToLittleMemo(QStringLiteral("nach FormClose"), true);
    EXPECT_NE(Messages(Form->StatusLog()).first(), QStringLiteral("nach FormClose"));
    Form.reset();
    const QStringList files = LogFiles();
    ASSERT_EQ(files.size(), c.LogWritten ? 1 : 0);
    if (c.LogWritten) {
        QFile file(TMainForm::LogFolder() + QLatin1Char('/') + files.first());
        EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                        | QFileDevice::WriteOther),
                  0);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.contains("vor dem Ende"));
        EXPECT_FALSE(text.contains("nach FormClose"));
        EXPECT_TRUE(TMainForm::LogFolder().startsWith(KivoTest::CurrentHome().DataHome()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ShutdownOrder,
                         ::testing::Values(TExitCase{true, false, QMessageBox::Cancel, true, true},
                                           TExitCase{false, false, QMessageBox::Cancel, true, false},
                                           TExitCase{true, true, QMessageBox::No, false, false},
                                           TExitCase{true, true, QMessageBox::Yes, true, true}),
                         [](const auto& info) { return CaseName(info.param); });

TEST_F(MainFormLogTest, TerminationSignalsCloseWithoutAsking)
{
    TTerminationSignals signalWatcher;
    QSignalSpy requested(&signalWatcher, &TTerminationSignals::Requested);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        KivoTest::PrepareSettings(
            {{"Logging", "SaveLog", QStringLiteral("1")}, {"Options", "AskForClose", QStringLiteral("1")}});
        auto form = std::make_unique<TMainForm>(Factory, Dialogs);
        form->show();
        QObject::connect(&signalWatcher, &TTerminationSignals::Requested, form.get(), &TMainForm::CloseWithoutAsking);
        requested.clear();
        ASSERT_EQ(::raise(signalNumber), 0);
        ASSERT_TRUE(requested.wait(5000)) << signalNumber;
        EXPECT_EQ(requested.first().first().toInt(), signalNumber);
        EXPECT_TRUE(form->Closing);
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(Dialogs.Questions.isEmpty());
        form.reset();
        // One log file a minute: the stamp has no seconds.
        EXPECT_GE(LogFiles().size(), 1);
    }
}

TEST_F(MainFormLogTest, TemporaryFilesStayInAPrivateFolder)
{
    const QString first = Form->GetTemporaryFileName();
    const QString second = Form->GetTemporaryFileName();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_FALSE(first.startsWith(QCoreApplication::applicationDirPath() + QLatin1Char('/')));
    const QString folder = QFileInfo(first).absolutePath();
    Form->DeleteAllTempFiles();
    EXPECT_FALSE(QFile::exists(first));
    Form.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(MainFormLogTest, DatePaneNamesTheWeekday)
{
    Form->show();
    const QLabel* pane = Form->findChild<QLabel*>(QStringLiteral("DatePane"));
    ASSERT_NE(pane, nullptr);
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(pane->text().endsWith(QStringLiteral(", der ") + today.toString(QStringLiteral("dd.MM.yyyy"))));
    const QStringList days = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    EXPECT_TRUE(pane->text().startsWith(days.at(today.dayOfWeek() % 7)));
}

}  // namespace
