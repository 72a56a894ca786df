#pragma once

// "Werkzeuge": edits the user's tools (name, program, parameters) in the three
// settings lists directly; every saved change is in effect at once and "&OK"
// only closes. In edit mode only the fields, "Datei auswählen", "&Speichern"
// and "&Verwerfen" work.

#include "browser/shell/ExceptionReport.h"

#include <QDialog>

#include <functional>
#include <memory>

class IDialogService;
class TXIniClass;
namespace Ui {
class TToolForm;
}

class TToolForm : public QDialog {
    Q_OBJECT
public:
    // open starts tool i as the tools menu does.
    TToolForm(TXIniClass& settings, IDialogService& dialogs, std::function<void(int)> open, Kivo::TLogSink log,
              QWidget* parent = nullptr);
    ~TToolForm() override;

    void FormShow();
    void SelectItem(int index);
    int SelectedIndex() const;
    bool EditMode() const;

    void NewBtnClick();
    void ModifyBtnClick();
    void SaveBtnClick();
    void DontSaveBtnClick();
    void DelBtnClick();
    void OpenBtnClick();
    void OpenBitBtnClick();
    void SetFields(const QString& name, const QString& file, const QString& parameters);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ChangeToEditMode();
    void ChangeToNormalMode();
    template <class Body>
    void Guard(const char* operation, Body&& body);

    std::unique_ptr<Ui::TToolForm> ui;
    TXIniClass& m_settings;
    IDialogService& m_dialogs;
    std::function<void(int)> m_open;
    Kivo::TLogSink m_log;
    bool m_newEntry = false;
    bool m_editMode = false;
};
