/*
 * Drives a small search and replace dialog for one editor. The dialog holds only the input fields
 * and the message line; the matching itself is done by the editor's FindNextMatch and ReplaceAll.
 * One form serves both modes, and SetReplaceMode switches between them. The editor is held through
 * a QPointer, so each button does nothing once the editor is gone.
 */
#include "browser/pagetools/EditorSearchForm.h"

#include "ui_EditorSearchForm.h"

#include "browser/pagetools/CodeEditor.h"
#include "browser/settings/LanguagePack.h"

#include <QEvent>

TEditorSearchForm::TEditorSearchForm(TCodeEditor* editor, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TEditorSearchForm>())
    , m_editor(editor)
{
    ui->setupUi(this);
    // Keeps Qt from reading markup into a message.
    ui->MessageLabel->setTextFormat(Qt::PlainText);
    connect(ui->FindNextBtn, &QPushButton::clicked, this, &TEditorSearchForm::FindNextBtnClick);
    connect(ui->ReplaceBtn, &QPushButton::clicked, this, &TEditorSearchForm::ReplaceBtnClick);
    connect(ui->ReplaceAllBtn, &QPushButton::clicked, this, &TEditorSearchForm::ReplaceAllBtnClick);
    connect(ui->CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    SetReplaceMode(false);
}

TEditorSearchForm::~TEditorSearchForm() = default;

void TEditorSearchForm::SetSearchText(const QString& text)
{
    ui->FindEdit->setText(text);
}

// Can be called again on an open form: it clears the old message and selects the search text, so
// that typing replaces it.
void TEditorSearchForm::SetReplaceMode(bool replace)
{
    m_replace = replace;
    for (QWidget* widget : {static_cast<QWidget*>(ui->ReplaceLabel), static_cast<QWidget*>(ui->ReplaceEdit),
                            static_cast<QWidget*>(ui->ReplaceBtn), static_cast<QWidget*>(ui->ReplaceAllBtn)})
        widget->setVisible(replace);
    ui->MessageLabel->clear();
    ApplyTexts();
    ui->FindEdit->setFocus();
    ui->FindEdit->selectAll();
}

void TEditorSearchForm::ApplyTexts()
{
    setWindowTitle(LangText(m_replace ? 721 : 720));
}

void TEditorSearchForm::FindNextBtnClick()
{
    if (!m_editor)
        return;
    const bool found = m_editor->FindNextMatch(ui->FindEdit->text(), ui->CaseCheckBox->isChecked(),
                                               ui->WordCheckBox->isChecked(), ui->BackwardCheckBox->isChecked());
    // A successful search also wipes an earlier "nothing found" message.
    ui->MessageLabel->setText(found ? QString() : LangText(733));
}

// Replaces only if the selection equals the search text under the chosen case rule. With nothing
// selected, the first click just finds a match and the second one replaces it and moves on.
void TEditorSearchForm::ReplaceBtnClick()
{
    if (!m_editor)
        return;
    // The current match is replaced, then the next one is shown.
    if (m_editor->hasSelectedText()
        && m_editor->selectedText().compare(ui->FindEdit->text(), ui->CaseCheckBox->isChecked()
                                                                      ? Qt::CaseSensitive
                                                                      : Qt::CaseInsensitive) == 0)
        m_editor->replaceSelectedText(ui->ReplaceEdit->text());
    FindNextBtnClick();
}

void TEditorSearchForm::ReplaceAllBtnClick()
{
    if (!m_editor)
        return;
    const int count = m_editor->ReplaceAll(ui->FindEdit->text(), ui->ReplaceEdit->text(), ui->CaseCheckBox->isChecked(),
                                           ui->WordCheckBox->isChecked());
    // The count is shown even when it is 0.
    ui->MessageLabel->setText(LanguagePack().Format(734, {QString::number(count)}));
}

void TEditorSearchForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The title depends on the mode, so ApplyTexts must run after retranslateUi, which may set
        // the title from the form design.
        ui->retranslateUi(this);
        ApplyTexts();
    }
    QDialog::changeEvent(event);
}
