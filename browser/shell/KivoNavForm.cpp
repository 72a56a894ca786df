/*
 * Fills a small tool window's toolbar from the Commands table, using actions the caller looks up
 * by name, and reports the window's position when it closes.
 */
#include "browser/shell/KivoNavForm.h"

#include "ui_KivoNavForm.h"

#include <QCloseEvent>

const char* const TKivoNavForm::Commands[] = {
    "BrowserBackAction", "BrowserNextAction",    "BrowserStopAction",  "-", "GetURLAction", "SearchAction", "-",
    "OpenLastClosedAction", "CloseCurrentAction", nullptr};

TKivoNavForm::TKivoNavForm(const std::function<QAction*(const QString&)>& action, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , ui(std::make_unique<Ui::TKivoNavForm>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Runs up to the nullptr that ends Commands, so a new entry belongs before it.
    for (const char* const* command = Commands; *command; ++command) {
        if (QLatin1String(*command) == QLatin1String("-"))
            ui->NavToolBar->addSeparator();
        else
            ui->NavToolBar->addAction(action(QString::fromLatin1(*command)));
    }
    ui->NavToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The size is taken once the buttons and their style are set, because the size hint depends on
    // both.
    adjustSize();
    setFixedSize(sizeHint());
}

TKivoNavForm::~TKivoNavForm() = default;

void TKivoNavForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void TKivoNavForm::closeEvent(QCloseEvent* event)
{
    Q_EMIT Closing(pos());
    QWidget::closeEvent(event);
}
