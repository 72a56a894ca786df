#include "browser/shell/DialogService.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHash>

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
