#pragma once

// Search and replace in a code editor: a small window beside it that stays
// open while the user steps through the matches.

#include <QDialog>
#include <QPointer>

#include <memory>

class TCodeEditor;

namespace Ui {
class TEditorSearchForm;
}

class TEditorSearchForm : public QDialog {
    Q_OBJECT
public:
    TEditorSearchForm(TCodeEditor* editor, QWidget* parent = nullptr);
    ~TEditorSearchForm() override;

    void SetSearchText(const QString& text);
    // With replace the replacement row and its buttons show.
    void SetReplaceMode(bool replace);
    bool ReplaceMode() const { return m_replace; }

    void FindNextBtnClick();
    void ReplaceBtnClick();
    void ReplaceAllBtnClick();

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();

    std::unique_ptr<Ui::TEditorSearchForm> ui;
    QPointer<TCodeEditor> m_editor;
    bool m_replace = false;
};
