#pragma once

// The view of the status log: newest line on top, addresses clickable.

#include <QTextBrowser>

class TStatusLog;

class TStatusMemo : public QTextBrowser {
    Q_OBJECT
public:
    explicit TStatusMemo(QWidget* parent = nullptr);
    void Attach(TStatusLog* log);
    // The line as HTML: escaped text, addresses as links, error lines in red.
    static QString LineToHtml(const QString& line, bool error);

Q_SIGNALS:
    // StatusMemoJumpToUrl of the main window.
    void JumpToUrl(const QString& address);

private:
    void InsertLine(const QString& line, bool error);
};
