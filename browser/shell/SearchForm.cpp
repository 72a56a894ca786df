/*
 * Runs the quick search dialog: a text field with earlier searches, a list of engines to tick and
 * a small animation. The row of an engine in the list is its index in the names given to the
 * constructor, and that index is what the caller gets back. Ask creates the dialog, opens it
 * without blocking and hands over words and engines through a callback once it is accepted.
 */
#include "browser/shell/SearchForm.h"

#include "ui_SearchForm.h"

#include "browser/settings/LanguagePack.h"

#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QTimer>

TSearchForm::TSearchForm(const QStringList& searchWords, const QStringList& engineNames, int standardEngine,
                         QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TSearchForm>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ui->SearchEdit->addItems(searchWords);
    // Filling the box can select its first entry, so the text is emptied to start with a blank
    // field.
    ui->SearchEdit->setEditText(QString());
    for (int i = 0; i < engineNames.size(); ++i) {
        auto* item = new QListWidgetItem(engineNames[i], ui->WhereCheckListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // A standardEngine outside the list ticks nothing.
        item->setCheckState(i == standardEngine ? Qt::Checked : Qt::Unchecked);
    }
    // A click anywhere on an entry toggles it.
    connect(ui->WhereCheckListBox, &QListWidget::itemClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    auto* all = m_checkAll = new QAction(LangText(316), ui->WhereCheckListBox);
    auto* none = m_checkNone = new QAction(LangText(520), ui->WhereCheckListBox);
    connect(all, &QAction::triggered, this, [this] { CheckAll(true); });
    connect(none, &QAction::triggered, this, [this] { CheckAll(false); });
    ui->WhereCheckListBox->addActions({all, none});
    connect(ui->SearchEdit, &QComboBox::editTextChanged, this, &TSearchForm::SearchEditChange);
    connect(ui->SearchButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // A child of the dialog, so the animation ends with it.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TSearchForm::Animate);
    timer->start(120);
    // Draws the first picture now instead of after the first 120 ms.
    Animate();
    // The text was set before the signal was connected, so the button's state has to be set once
    // by hand.
    SearchEditChange();
    ui->SearchEdit->setFocus();
}

// Defined here because the unique_ptr needs the complete Ui::TSearchForm to delete it, and the
// header only declares that type.
TSearchForm::~TSearchForm() = default;

QComboBox* TSearchForm::SearchEdit() const
{
    return ui->SearchEdit;
}

QListWidget* TSearchForm::WhereCheckListBox() const
{
    return ui->WhereCheckListBox;
}

QString TSearchForm::Words() const
{
    return ui->SearchEdit->currentText();
}

QList<int> TSearchForm::CheckedEngines() const
{
    QList<int> engines;
    for (int i = 0; i < ui->WhereCheckListBox->count(); ++i)
        if (ui->WhereCheckListBox->item(i)->checkState() == Qt::Checked)
            engines.append(i);
    return engines;
}

void TSearchForm::CheckAll(bool checked)
{
    for (int i = 0; i < ui->WhereCheckListBox->count(); ++i)
        ui->WhereCheckListBox->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TSearchForm::SearchEditChange()
{
    ui->SearchButton->setEnabled(!Words().isEmpty());
}

void TSearchForm::Animate()
{
    // A magnifier circling once a second.
    constexpr int frames = 8;
    // Eight frames of 120 ms make a turn of 960 ms, 45 degrees each.
    m_frame = (m_frame + 1) % frames;
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the origin in the middle the rotation turns about the centre. The farthest stroke lies
    // under 15 pixels from it, so no angle cuts the drawing off at 18.
    painter.translate(18, 18);
    painter.rotate(360.0 * m_frame / frames);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.drawEllipse(QPointF(-2, -6), 7, 7);
    painter.drawLine(QPointF(3, -1), QPointF(10, 7));
    painter.end();
    ui->Logo->setPixmap(pixmap);
}

TSearchForm* TSearchForm::Ask(QWidget* parent, const QStringList& searchWords, const QStringList& engineNames,
                              int standardEngine, TDone done)
{
    auto* form = new TSearchForm(searchWords, engineNames, standardEngine, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The emptiness check holds however accept() was reached, not only through the button. The
    // engine list may be empty when nothing is ticked, and `done` must cope with that.
    connect(form, &QDialog::accepted, form, [form, done = std::move(done)] {
        if (!form->Words().isEmpty())
            done(form->Words(), form->CheckedEngines());
    });
    form->open();
    return form;
}

void TSearchForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi knows only the texts of the form file; these two actions were made in code
        // and are renamed here.
        m_checkAll->setText(LangText(316));
        m_checkNone->setText(LangText(520));
    }
    QDialog::changeEvent(event);
}
