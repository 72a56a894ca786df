#include "browser/shell/DialogService.h"

#include "browser/shell/MultiSelectForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHash>
#include <QInputDialog>

namespace {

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
    box.setWindowTitle(caption);
    // Texts may come from web pages: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(buttons);
    for (QAbstractButton* button : box.buttons())
        button->setText(TMessageBoxDialogService::ButtonCaption(box.standardButton(button)));
}

}  // namespace

QString TMessageBoxDialogService::ButtonCaption(QMessageBox::StandardButton button)
{
    static const QHash<int, QString> captions = {
        {QMessageBox::Yes, QStringLiteral("&Ja")},
        {QMessageBox::No, QStringLiteral("&Nein")},
        {QMessageBox::Ok, QStringLiteral("OK")},
        {QMessageBox::Cancel, QStringLiteral("Abbrechen")},
        {QMessageBox::Abort, QStringLiteral("&Abbrechen")},
        {QMessageBox::Retry, QStringLiteral("&Wiederholen")},
        {QMessageBox::Ignore, QStringLiteral("&Ignorieren")},
        {QMessageBox::YesToAll, QStringLiteral("Ja für &alle")},
        {QMessageBox::NoToAll, QStringLiteral("N&ein für alle")},
        {QMessageBox::Help, QStringLiteral("&Hilfe")},
    };
    return captions.value(button);
}

QMessageBox::StandardButton TMessageBoxDialogService::ShowDialogBox(QWidget* parent, const QString& caption,
                                                                    const QString& text, TDialogType type,
                                                                    QMessageBox::StandardButtons buttons)
{
    QMessageBox box(parent);
    PrepareBox(box, caption, text, type, buttons);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton TMessageBoxDialogService::AskWithRemember(QWidget* parent, const QString& caption,
                                                                      const QString& text, TDialogType type,
                                                                      QMessageBox::StandardButtons buttons,
                                                                      QMessageBox::StandardButton defaultAnswer,
                                                                      bool& remember)
{
    QMessageBox box(parent);
    PrepareBox(box, caption, text, type, buttons);
    box.setDefaultButton(defaultAnswer);
    auto* check = new QCheckBox(QStringLiteral("Einstellung für jede Datei verwenden"), &box);
    box.setCheckBox(check);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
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
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.CheckedIndices();
}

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
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString TMessageBoxDialogService::AskFileName(QWidget* parent, TFileQuestion question, const QString& caption,
                                              const QString& filter)
{
    return question == TFileQuestion::Open ? QFileDialog::getOpenFileName(parent, caption, QString(), filter)
                                           : QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}
