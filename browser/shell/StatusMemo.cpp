/*
 * Shows the lines of a TStatusLog as HTML and passes link clicks on as a signal. Attach replays
 * the lines the log already holds, then connects to LineAdded; both ways end in InsertLine, which
 * puts one line, made by LineToHtml, on top of the document.
 */
#include "browser/shell/StatusMemo.h"

#include "browser/shell/StatusLog.h"

#include <QRegularExpression>
#include <QTextCursor>

TStatusMemo::TStatusMemo(QWidget* parent)
    : QTextBrowser(parent)
{
    // Keeps a click from replacing the log with the link's target; anchorClicked is still emitted.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setLineWrapMode(QTextEdit::NoWrap);
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { Q_EMIT JumpToUrl(url.toString()); });
}

void TStatusMemo::Attach(TStatusLog* log)
{
    clear();
    const QStringList lines = log->Lines();
    // Each insert goes on top, so walking backwards leaves the first entry of Lines() uppermost.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        InsertLine(*it, false);
    connect(log, &TStatusLog::LineAdded, this, &TStatusMemo::InsertLine);
}

QString TStatusMemo::LineToHtml(const QString& line, bool error)
{
    static const QRegularExpression address(
        QStringLiteral(R"((?:https?|ftp|file)://[^\s<>"']+|www\.[^\s<>"']+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString html;
    qsizetype last = 0;
    // With an address at positions 4 to 12, mid(0, 4) is escaped as text, the match becomes the
    // link and the rest starts at last = 12.
    for (auto it = address.globalMatch(line); it.hasNext();) {
        const auto match = it.next();
        html += line.mid(last, match.capturedStart() - last).toHtmlEscaped();
        const QString text = match.captured();
        html += QStringLiteral("<a href=\"") + text.toHtmlEscaped() + QStringLiteral("\">") + text.toHtmlEscaped()
                + QStringLiteral("</a>");
        last = match.capturedEnd();
    }
    html += line.mid(last).toHtmlEscaped();
    // Blanks are kept as they are (";  " between time and message).
    return QStringLiteral("<span style=\"white-space:pre;") + (error ? QStringLiteral("color:#b00000") : QString())
           + QStringLiteral("\">") + html + QStringLiteral("</span>");
}

void TStatusMemo::InsertLine(const QString& line, bool error)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    // Asked before the insert: only a document that already has text needs a block break below the
    // new line.
    const bool empty = document()->isEmpty();
    cursor.insertHtml(LineToHtml(line, error));
    if (!empty)
        cursor.insertBlock();
}
