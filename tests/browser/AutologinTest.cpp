// Login data of autologin records in both stored forms, and the record dialog
// with its modes and buttons.

#include "ScriptedDialogs.h"

#include "browser/sites/Autologin.h"
#include "browser/sites/AutologinForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using TPairs = TAutologin::TPairs;

TEST(AutologinDataTest, BothStoredFormsDecode)
{
    // Reserved selects the stored form: 1 marks escaped data, while 0 and 7 are both read as the
    // older form, where %25 stays as it is. Escaped data has to be split before it is unescaped:
    // pass=a%26b%3Dc%25d is one pair with the value a&b=c%d, while unescaping first would split
    // the value at its own '&'.
    const struct {
        QString Plain;
        qint32 Reserved;
        TPairs Pairs;
    } cases[] = {
        // Older records: split at every "&", a pair at its first "=".
        {QStringLiteral("user=anna&pass=a=b"), 0, {{"user", "anna"}, {"pass", "a=b"}}},
        {QStringLiteral("user=anna&pass=a&b"), 0, {{"user", "anna"}, {"pass", "a"}, {"b", ""}}},
        {QStringLiteral("pass=100%25"), 0, {{"pass", "100%25"}}},
        {QStringLiteral("user=anna&pass=a&b"), 7, {{"user", "anna"}, {"pass", "a"}, {"b", ""}}},
        // Records of this program: escaped names and values come back whole.
        {QStringLiteral("user=anna&pass=a%26b%3Dc%25d"), 1, {{"user", "anna"}, {"pass", "a&b=c%d"}}},
        {QStringLiteral("na%3Dme=%C3%BC"), 1, {{"na=me", QStringLiteral("ü")}}},
        {QString(), 1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TAutologin::DecodeLoginData(c.Plain, c.Reserved), c.Pairs) << c.Plain.toStdString();

    const TPairs pairs = {{"user", "anna"}, {"pa&ss", QStringLiteral("a&b=c%d ü")}};
    const QString encoded = TAutologin::EncodeLoginData(pairs);
    // Here only the separators '&' and '=' and the escape sign '%' are escaped, in names as well
    // as values; the space and 'ü' stay as they are. Thus pa&ss becomes pa%26ss.
    EXPECT_EQ(encoded, QStringLiteral("user=anna&pa%26ss=a%26b%3Dc%25d ü"));
    EXPECT_EQ(TAutologin::DecodeLoginData(encoded, TAutologin::kEscapedData), pairs);

    // Through the scrambled record and its setting line.
    const TLoginData record{QStringLiteral("Bank"), QStringLiteral("https://bank.example/login"),
                            TAutologin::kEscapedData, TAutologin::ScrambledLoginData(encoded)};
    EXPECT_FALSE(record.LoginData.contains(QStringLiteral("anna")));
    const std::optional<TLoginData> back = TLoginData::FromSettingValue(record.ToSettingValue());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(TAutologin::RecordPairs(*back), pairs);
}

class AutologinFormTest : public ::testing::Test {
protected:
    TScriptedDialogs Dialogs;

    static TLoginData Record(const QString& name, const QString& data)
    {
        return {name, QStringLiteral("http://") + name + QStringLiteral(".example/"), 1,
                TAutologin::ScrambledLoginData(data)};
    }

    template <class T>
    static T* Child(TAutologinForm& form, const char* name)
    {
        // EXPECT is used because the fatal ASSERT macros of GoogleTest only work in functions that
        // return void. The message names the child that was not found.
        T* child = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Lists the enabled buttons in the fixed order of the array, so one comparison also proves the
    // others disabled. A button that is not in the array goes unnoticed.
    static QString EnabledButtons(TAutologinForm& form)
    {
        QStringList names;
        for (const char* name : {"NewBtn", "EditBtn", "DeleteBtn", "OpenBtn", "SaveBtn", "DiscardBtn", "OkBtn",
                                 "CancelBtn"})
            if (Child<QPushButton>(form, name)->isEnabled())
                names.append(QString::fromLatin1(name));
        return names.join(QLatin1Char(' '));
    }
};

TEST_F(AutologinFormTest, ModesAndButtons)
{
    // The second argument is the row selected at the start, here the record without data. The
    // steps below build on each other: each starts with the selection, mode and records that the
    // one before left.
    TAutologinForm form({Record("eins", "user=a"), Record("zwei", QString())}, 1, Dialogs);
    auto* list = Child<QListWidget>(form, "ListBox");
    auto* data = Child<QLineEdit>(form, "DataEdit");
    auto* label = Child<QLabel>(form, "DataLabel");
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(data->isReadOnly());
    // A record without data: the label is red and it cannot be opened.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(EnabledButtons(form), QStringLiteral("NewBtn EditBtn DeleteBtn OkBtn CancelBtn"));

    list->setCurrentRow(0);
    EXPECT_NE(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(EnabledButtons(form), QStringLiteral("NewBtn EditBtn DeleteBtn OpenBtn OkBtn CancelBtn"));
    // The data is masked until revealed.
    EXPECT_EQ(data->echoMode(), QLineEdit::Password);
    Child<QCheckBox>(form, "ShowDataCheck")->setChecked(true);
    EXPECT_EQ(data->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(data->text(), QStringLiteral("user=a"));

    // Edit mode: only saving and discarding; empty data is refused.
    form.EditBtnClick();
    EXPECT_FALSE(data->isReadOnly());
    EXPECT_EQ(EnabledButtons(form), QStringLiteral("SaveBtn DiscardBtn"));
    data->clear();
    form.SaveBtnClick();
    EXPECT_EQ(Dialogs.Questions, QStringList{QStringLiteral("Es sind keine Login-Daten eingetragen!")});
    // The refused save leaves the dialog in edit mode, so discarding is still possible and brings
    // back the stored text.
    EXPECT_TRUE(form.Editing());
    form.DiscardBtnClick();
    EXPECT_EQ(data->text(), QStringLiteral("user=a"));

    // A new record is appended and selected.
    form.NewBtnClick();
    EXPECT_EQ(list->selectedItems().size(), 0);
    EXPECT_TRUE(Child<QLineEdit>(form, "NameEdit")->text().isEmpty());
    Child<QLineEdit>(form, "NameEdit")->setText(QStringLiteral("drei"));
    Child<QLineEdit>(form, "URLEdit")->setText(QStringLiteral("http://drei.example/"));
    data->setText(QStringLiteral("u=x"));
    form.SaveBtnClick();
    // Fatal if it fails, because the checks below read index 2.
    ASSERT_EQ(form.Logins().size(), 3);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(form.Logins().at(2).Name, QStringLiteral("drei"));
    EXPECT_EQ(TAutologin::PlainLoginData(form.Logins().at(2)), QStringLiteral("u=x"));
    // A record saved in the dialog gets the mark for escaped data, so what is typed into DataEdit
    // is later decoded as escaped text.
    EXPECT_EQ(form.Logins().at(2).Reserved, TAutologin::kEscapedData);

    // Deleting asks, and selects the record before.
    Dialogs.Answers = {QMessageBox::No, QMessageBox::Yes};
    // The two prepared answers are used in order: No keeps all three records, and Yes on the
    // second click removes drei at row 2, which leaves row 1 selected.
    form.DeleteBtnClick();
    EXPECT_EQ(form.Logins().size(), 3);
    form.DeleteBtnClick();
    EXPECT_EQ(Dialogs.Questions.last(), QStringLiteral("Willst Du den Eintrag 'drei' wirklich löschen?"));
    EXPECT_EQ(form.Logins().size(), 2);
    EXPECT_EQ(list->currentRow(), 1);

    // Opening closes the dialog as accepted.
    list->setCurrentRow(0);
    form.OpenBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.OpenIndex(), 0);
}

TEST_F(AutologinFormTest, EmptyArrayHasNoSelection)
{
    // With no records, -1 stands for no selection. Editing, deleting and opening need a selected
    // record, so those buttons are off.
    TAutologinForm form({}, -1, Dialogs);
    EXPECT_EQ(EnabledButtons(form), QStringLiteral("NewBtn OkBtn CancelBtn"));
}

}  // namespace
