/*
 * Drives the dialog for choosing saved pages through its list and buttons, found by object name.
 * One test fills a form directly and follows its checked lines and title; the other goes through
 * Ask, which returns while the dialog is still open and delivers the answer to a callback once a
 * button closes it.
 */
#include "browser/settings/OpenSitesForm.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QWidget>

namespace {

const QStringList kLines{QStringLiteral("Erste\thttp://127.0.0.1/1"), QStringLiteral("Zweite\thttp://127.0.0.1/2"),
                         QStringLiteral("Dritte\thttp://127.0.0.1/3")};

QPushButton* Button(QWidget* form, const char* name)
{
    return form->findChild<QPushButton*>(QLatin1String(name));
}

}  // namespace

TEST(OpenSitesForm, LinesStartCheckedAndTheButtonsMarkAllOrNone)
{
    TOpenSitesForm form;
    form.SetLines(kLines, QStringLiteral(" (3 Seiten)"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kivo-Browser -- Seiten öffnen ... (3 Seiten)"));
    EXPECT_EQ(form.CheckedLines(), kLines);

    auto* list = form.findChild<QListWidget*>(QStringLiteral("SiteList"));
    ASSERT_NE(list, nullptr);
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(form.CheckedLines(), (QStringList{kLines[0], kLines[2]}));

    Button(&form, "MarkNoneButton")->click();
    EXPECT_TRUE(form.CheckedLines().isEmpty());
    Button(&form, "MarkAllButton")->click();
    EXPECT_EQ(form.CheckedLines(), kLines);

    // A second SetLines replaces the caption suffix instead of adding to it.
    form.SetLines(kLines.mid(0, 1), QString());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kivo-Browser -- Seiten öffnen ..."));
}

TEST(OpenSitesForm, AskAnswersWhenTheDialogCloses)
{
    struct TCase {
        const char* Button;
        bool Accepted;
    };
    for (const TCase& c : {TCase{"OKButton", true}, TCase{"CancelButton", false}}) {
        QWidget window;
        // Two levels: the outer optional tells whether the callback has run, the inner one whether
        // the dialog was accepted. Cancel therefore leaves an outer value that holds nullopt.
        std::optional<std::optional<QStringList>> answer;
        TOpenSitesForm* form = TOpenSitesForm::Ask(&window, kLines, QStringLiteral(" (3 Seiten)"),
                                                   [&answer](const std::optional<QStringList>& lines) { answer = lines; });
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(answer.has_value());
        // With the first line unchecked, OK must answer with kLines.mid(1), which shows that the
        // answer is read when the dialog closes.
        form->findChild<QListWidget*>(QStringLiteral("SiteList"))->item(0)->setCheckState(Qt::Unchecked);
        Button(form, c.Button)->click();
        ASSERT_TRUE(answer.has_value()) << c.Button;
        EXPECT_EQ(answer->has_value(), c.Accepted);
        if (c.Accepted) {
            EXPECT_EQ(**answer, kLines.mid(1));
        }
    }
}
