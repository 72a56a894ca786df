/*
 * Asks for an address in an editable combo and passes the confirmed text to a callback. OK accepts
 * the text as it is, while Enter is caught by the event filter, which may first take over a
 * highlighted suggestion and then complete the text by the modifiers held.
 */
#include "browser/shell/GetURLForm.h"

#include "ui_GetURLForm.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

TGetURLForm::TGetURLForm(const QStringList& urls, const TCompletionPairs& completion, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TGetURLForm>())
    , m_completion(completion)
{
    ui->setupUi(this);
    ui->URLComboBox->addItems(urls);
    // Adding items to an empty combo selects the first one, so the text is cleared to start with a
    // blank field.
    ui->URLComboBox->setEditText(QString());
    QCompleter* completer = ui->URLComboBox->completer();
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchStartsWith);
    ui->URLComboBox->lineEdit()->installEventFilter(this);
    // While the suggestion list is open it receives the keys, so it needs the filter as well as
    // the line edit.
    completer->popup()->installEventFilter(this);
    connect(ui->URLComboBox, &QComboBox::editTextChanged, this, &TGetURLForm::URLComboBoxChange);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The edit text was cleared before the signal was connected, so the initial state of the OK
    // button has to be set by hand.
    URLComboBoxChange();
    ui->URLComboBox->setFocus();
}

TGetURLForm::~TGetURLForm() = default;

QComboBox* TGetURLForm::URLComboBox() const
{
    return ui->URLComboBox;
}

QString TGetURLForm::Text() const
{
    return ui->URLComboBox->currentText();
}

void TGetURLForm::URLComboBoxChange()
{
    ui->OKButton->setEnabled(!Text().isEmpty());
}

bool TGetURLForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QAbstractItemView* popup = ui->URLComboBox->completer()->popup();
            if (watched == popup) {
                // The highlighted suggestion must be in the field before the completion below
                // reads Text(). With nothing highlighted the typed text stays.
                if (popup->currentIndex().isValid())
                    ui->URLComboBox->setEditText(popup->currentIndex().data().toString());
                popup->hide();
            }
            if (const TCompletionPair* pair = CompletionFor(m_completion, key->modifiers()))
                ui->URLComboBox->setEditText(ApplyCompletion(Text(), *pair, false));
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TGetURLForm* TGetURLForm::Ask(QWidget* parent, const QStringList& urls, const TCompletionPairs& completion,
                              std::function<void(const QString&)> done)
{
    auto* form = new TGetURLForm(urls, completion, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Connected to accepted, not finished, so cancelling ends without a call. The callback is
    // invoked without a test and must therefore hold a function.
    connect(form, &QDialog::accepted, form, [form, done = std::move(done)] { done(form->Text()); });
    form->open();
    return form;
}
