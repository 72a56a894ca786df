// The trace engine as a small program, run by the namespace test inside a
// network namespace (as root and as an ordinary user):
//   trace_probe <address> <max hops> <time-out ms>
// prints "MECHANISM <name>" and one "LINE <line>" per answer once the names
// are in, and exits 0.

#include "browser/systools/TraceRoute.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: trace_probe <address> <max hops> <time-out ms>\n");
        return 2;
    }
    TTraceRoute engine;
    engine.MaxHops = arguments.at(2).toInt();
    engine.TimeOut = arguments.at(3).toInt();
    const auto print = [&] {
        // The names have arrived (or have stopped trying).
        if (engine.PendingNames() > 0)
            return false;
        std::printf("MECHANISM %s\nFAILURE %s\n", qPrintable(engine.Mechanism()), qPrintable(engine.Failure()));
        for (const QString& line : engine.Lines())
            std::printf("LINE %s\n", qPrintable(line));
        std::fflush(stdout);
        app.quit();
        return true;
    };
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] { print(); });
    QObject::connect(&engine, &TTraceRoute::Finished, [&] { poll.start(); });
    engine.Start(arguments.at(1));
    return app.exec();
}
