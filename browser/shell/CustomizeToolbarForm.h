#pragma once

// "Symbolleisten anpassen": which controls of the main toolbar show, in which
// order, and the way back to the standard layout.

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TCustomizeToolbarForm;
}

class TCustomizeToolbarForm : public QDialog {
    Q_OBJECT
public:
    using TCaption = std::function<QString(const QString& name)>;

    explicit TCustomizeToolbarForm(TCaption caption, QStringList standard, QWidget* parent = nullptr);
    ~TCustomizeToolbarForm() override;

    // A layout: control names in order, "##" in front of a hidden one.
    void SetLayout(const QStringList& layout);
    QStringList Layout() const;
    // Moves the selected control one place up (-1) or down (+1).
    void Move(int step);

    // Opens the dialog modal to its window without waiting; done gets the
    // layout once confirmed. The dialog deletes itself when it closes.
    static TCustomizeToolbarForm* Ask(QWidget* parent, TCaption caption, const QStringList& standard,
                                      const QStringList& layout, std::function<void(const QStringList&)> done);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TCustomizeToolbarForm> ui;
    TCaption m_caption;
    QStringList m_standard;
};
