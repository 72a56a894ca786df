// KivoFTP: the FTP client that ships with KivoBrowser.
//   KivoFTP [<browser pid> [/c<site index> | /c65535 | /url<host>[:<port>] /root<start folder>]]

#include "common/StartupTrace.h"
#include "common/TerminationSignals.h"
#include "ftpclient/FTPForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    Kivo::StartupTrace::Mark("KivoFTP: main");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Larkwood"));
    QApplication::setApplicationName(QStringLiteral("Kivo-FTP"));
    QApplication::setQuitOnLastWindowClosed(true);

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();

    TTerminationSignals termination;
    TFTPForm form(arguments);
    // SIGTERM, SIGINT and SIGHUP close the window as the user would.
    QObject::connect(&termination, &TTerminationSignals::Requested, &form, &QWidget::close);
    Kivo::StartupTrace::Mark("KivoFTP: window made");
    form.show();
    return QApplication::exec();
}
