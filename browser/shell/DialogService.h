#pragma once

// The program's message boxes. Every question goes through this service, so
// that tests answer it without a window.

#include <QMessageBox>
#include <QString>

class QWidget;

enum class TDialogType { Warning, Error, Information, Question };

class IDialogService {
public:
    virtual ~IDialogService() = default;
    // A modal box centred on the parent; returns the button pressed.
    virtual QMessageBox::StandardButton ShowDialogBox(QWidget* parent, const QString& caption, const QString& text,
                                                      TDialogType type, QMessageBox::StandardButtons buttons) = 0;
    // The box with the check box "Einstellung für jede Datei verwenden"; remember
    // becomes its state.
    virtual QMessageBox::StandardButton AskWithRemember(QWidget* parent, const QString& caption, const QString& text,
                                                        TDialogType type, QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultAnswer,
                                                        bool& remember) = 0;
};

// The real boxes (QMessageBox with the program's German button captions).
class TMessageBoxDialogService : public IDialogService {
public:
    QMessageBox::StandardButton ShowDialogBox(QWidget* parent, const QString& caption, const QString& text,
                                              TDialogType type, QMessageBox::StandardButtons buttons) override;
    QMessageBox::StandardButton AskWithRemember(QWidget* parent, const QString& caption, const QString& text,
                                                TDialogType type, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultAnswer, bool& remember) override;

    // The caption of a button by its answer ("&Ja", "&Nein", ...).
    static QString ButtonCaption(QMessageBox::StandardButton button);
};
