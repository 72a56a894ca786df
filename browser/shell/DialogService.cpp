/*
 * Asks the user through Qt dialogs and turns each outcome into a plain value for the caller.
 * Message boxes share PrepareBox for their look and AnswerOf for their result, and button texts
 * come from ButtonCaption, so they follow the language pack. Most questions run with exec and
 * return only when answered; a cancelled one gives an empty optional, string or list, or false.
 * ShowFirstRun and AskForStandardBrowser report through a callback instead.
 */
#include "browser/shell/DialogService.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/FirstRunForm.h"
#include "browser/shell/AskForStandardForm.h"
#include "browser/shell/MultiSelectForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHash>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>

namespace {

// The title of a box that names none.
const QString kApplicationTitle = QStringLiteral("Kivo-Browser");

// The switch has no default branch; a value outside the enumeration falls through to a box without
// an icon.
QMessageBox::Icon IconOf(TDialogType type)
{
    switch (type) {
    case TDialogType::Warning:
        return QMessageBox::Warning;
    case TDialogType::Error:
        return QMessageBox::Critical;
    case TDialogType::Information:
        return QMessageBox::Information;
    case TDialogType::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

void PrepareBox(QMessageBox& box, const QString& caption, const QString& text, TDialogType type,
                QMessageBox::StandardButtons buttons)
{
    box.setIcon(IconOf(type));
    box.setWindowTitle(caption.isEmpty() ? kApplicationTitle : caption);
    // Texts may come from web pages: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(buttons);
    // Runs after setStandardButtons, which creates the buttons. Their built-in texts are replaced
    // by those of the language pack.
    for (QAbstractButton* button : box.buttons())
        button->setText(TMessageBoxDialogService::ButtonCaption(box.standardButton(button)));
}

// The button pressed; a box closed without one (the program ends) answers
// with the button that declines.
QMessageBox::StandardButton AnswerOf(const QMessageBox& box, int result, QMessageBox::StandardButtons buttons)
{
    if (QAbstractButton* clicked = box.clickedButton())
        return box.standardButton(clicked);
    // The order decides when several would do: a box with Yes, No and Cancel answers Cancel, one
    // with Yes and No answers No.
    for (const QMessageBox::StandardButton declining :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Close, QMessageBox::Ignore}) {
        if (buttons.testFlag(declining))
            return declining;
    }
    // Reached only when the box offers none of the declining buttons, for example Ok alone; then
    // the result of exec stands.
    return static_cast<QMessageBox::StandardButton>(result);
}

}  // namespace

// The table is built once, but LangText is called each time, so the text is looked up anew for
// every box. A button used in a box needs an entry here, as one without gets an empty text.
QString TMessageBoxDialogService::ButtonCaption(QMessageBox::StandardButton button)
{
    // Text numbers of the captions.
    static const QHash<int, int> captions = {
        {QMessageBox::Yes, 320},    {QMessageBox::No, 321},     {QMessageBox::Ok, 322},
        {QMessageBox::Cancel, 323}, {QMessageBox::Abort, 324},  {QMessageBox::Retry, 325},
        {QMessageBox::Ignore, 326}, {QMessageBox::YesToAll, 327}, {QMessageBox::NoToAll, 328},
        {QMessageBox::Help, 329},
    };
    const int number = captions.value(button, -1);
    return number < 0 ? QString() : LangText(number);
}

QMessageBox::StandardButton TMessageBoxDialogService::ShowDialogBox(QWidget* parent, const QString& caption,
                                                                    const QString& text, TDialogType type,
                                                                    QMessageBox::StandardButtons buttons)
{
    QMessageBox box(parent);
    PrepareBox(box, caption, text, type, buttons);
    const int result = box.exec();
    return AnswerOf(box, result, buttons);
}

QMessageBox::StandardButton TMessageBoxDialogService::AskWithRemember(QWidget* parent, const QString& caption,
                                                                      const QString& text, TDialogType type,
                                                                      QMessageBox::StandardButtons buttons,
                                                                      QMessageBox::StandardButton defaultAnswer,
                                                                      bool& remember)
{
    QMessageBox box(parent);
    PrepareBox(box, caption, text, type, buttons);
    // Takes effect only after PrepareBox, since the default has to be one of the buttons already
    // in the box.
    box.setDefaultButton(defaultAnswer);
    auto* check = new QCheckBox(LangText(330), &box);
    box.setCheckBox(check);
    const int result = box.exec();
    const QMessageBox::StandardButton answer = AnswerOf(box, result, buttons);
    // Set for every answer, a declining one included. The check box is a child of the local box
    // and must be read before the function returns.
    remember = check->isChecked();
    return answer;
}

std::optional<QList<int>> TMessageBoxDialogService::SelectEntries(QWidget* parent, const QString& caption,
                                                                  const QStringList& entries)
{
    TMultiSelectForm form(parent);
    form.setWindowTitle(caption);
    form.SetEntries(entries);
    form.PlaceAtCursor();
    // Cancelling gives no value at all, which keeps it apart from a confirmed choice with nothing
    // checked.
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.CheckedIndices();
}

// Returns an empty string when the user cancels; the second filter lets any file name through.
QString TMessageBoxDialogService::AskSaveFileName(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, QStringLiteral("Text (*.txt);;* (*)"));
}

std::optional<QFont> TMessageBoxDialogService::ChooseFont(QWidget* parent, const QFont& font, int minSize, int maxSize)
{
    QFontDialog dialog(font, parent);
    dialog.setOption(QFontDialog::ScalableFonts, true);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QFont chosen = dialog.selectedFont();
    // The dialog itself does not know the limits, so the size is forced into them afterwards: with
    // 8 to 24, a choice of 40 becomes 24 and 5 becomes 8. A font sized in pixels reports -1 and
    // gets the minimum.
    chosen.setPointSize(qBound(minSize, chosen.pointSize(), maxSize));
    return chosen;
}

std::optional<QString> TMessageBoxDialogService::AskText(QWidget* parent, const QString& caption, const QString& label,
                                                         const QString& text)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    // As rich text that only holds the escaped text: markup in it shows as typed.
    dialog.setLabelText(Qt::convertFromPlainText(label));
    dialog.setTextValue(text);
    dialog.setOkButtonText(ButtonCaption(QMessageBox::Ok));
    dialog.setCancelButtonText(ButtonCaption(QMessageBox::Cancel));
    // Only cancelling gives no value; a confirmed empty field comes back as an empty string.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

// Builds the dialog by hand. A known user name is filled in and the focus goes to the password;
// without one it starts in the user field. The widgets are children of the local dialog and go
// with it, so their texts are copied into the answer before the return.
std::optional<TLoginAnswer> TMessageBoxDialogService::AskLogin(QWidget* parent, const TLoginQuestion& question)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(question.Caption);
    auto* text = new QLabel(question.Text, &dialog);
    // The question's text is shown literally, so markup in it cannot change how the dialog looks.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* user = new QLineEdit(question.User, &dialog);
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(ButtonCaption(QMessageBox::Ok));
    buttons->button(QDialogButtonBox::Cancel)->setText(ButtonCaption(QMessageBox::Cancel));
    // The button box only emits signals; without these two connections neither button would close
    // the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(text);
    form->addRow(question.UserLabel, user);
    form->addRow(question.PasswordLabel, password);
    form->addRow(buttons);
    (question.User.isEmpty() ? user : password)->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return TLoginAnswer{user->text(), password->text()};
}

// An empty string means that no folder was chosen.
QString TMessageBoxDialogService::AskFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

QString TMessageBoxDialogService::AskFileName(QWidget* parent, TFileQuestion question, const QString& caption,
                                              const QString& filter)
{
    // Not just another title: the open dialog accepts existing files only, while the save dialog
    // also takes new names and asks before an existing one is replaced.
    return question == TFileQuestion::Open ? QFileDialog::getOpenFileName(parent, caption, QString(), filter)
                                           : QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}

QStringList TMessageBoxDialogService::AskOpenFileNames(QWidget* parent, const QString& caption, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
}

void TMessageBoxDialogService::ShowFirstRun(QWidget* parent, std::function<void(const TFirstRunAnswer&)> done)
{
    TFirstRunForm::Ask(parent, std::move(done));
}

QString TMessageBoxDialogService::AskSaveFileNameAndFilter(QWidget* parent, const QString& caption,
                                                           const QStringList& filters, const QString& suggested,
                                                           int& filter)
{
    // filter goes in as the position to preselect and comes out as the one chosen. A position
    // outside the list gives an empty string here, which leaves the choice of the first filter to
    // the dialog.
    QString chosen = filters.value(filter);
    const QString fileName =
        QFileDialog::getSaveFileName(parent, caption, suggested, filters.join(QStringLiteral(";;")), &chosen);
    // indexOf gives -1 for a text that is not in the list, and max turns that into 0, so the
    // caller can use the result as an index whenever filters is not empty. It is set on cancelling
    // too; only the empty file name tells of that.
    filter = std::max(0, int(filters.indexOf(chosen)));
    return fileName;
}

// The dialog works on the caller's printer directly, so the choices are in that object once this
// returns true.
bool TMessageBoxDialogService::AskPrinter(QWidget* parent, QPrinter& printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool TMessageBoxDialogService::AskPageSetup(QWidget* parent, QPrinter& printer)
{
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void TMessageBoxDialogService::ShowPrintPreview(QWidget* parent, QPrinter& printer,
                                                const std::function<void(QPrinter*)>& paint)
{
    QPrintPreviewDialog dialog(&printer, parent);
    // paint is captured by reference, which holds only because exec keeps this function running
    // until the preview closes. The signal comes again whenever the preview needs its pages anew,
    // for instance after a change of layout, so paint must bear repeated calls.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* target) {
        if (paint)
            paint(target);
    });
    dialog.exec();
}

std::optional<int> TMessageBoxDialogService::AskNumber(QWidget* parent, const QString& caption, const QString& label,
                                                       int value, int minimum, int maximum)
{
    bool ok = false;
    // getInt returns a number even when cancelled, so ok is the only way to tell. The 1 is the
    // step of the spin box.
    const int number = QInputDialog::getInt(parent, caption, label, value, minimum, maximum, 1, &ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void TMessageBoxDialogService::AskForStandardBrowser(QWidget* parent,
                                                     std::function<void(bool yes, bool dontAskAgain)> done)
{
    // Lives on the heap because open returns at once and the form outlasts this call; the
    // attribute set next deletes it on closing.
    auto* form = new TAskForStandardForm(parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Connected before the form opens. Closing only schedules the deletion, so DontAskAgain can
    // still be read here. Any way out other than accepting counts as no, and the wish not to be
    // asked again is passed on in both cases.
    QObject::connect(form, &QDialog::finished, form, [form, done = std::move(done)](int result) {
        if (done)
            done(result == QDialog::Accepted, form->DontAskAgain());
    });
    form->open();
}
