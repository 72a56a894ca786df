/*
 * Stores status lines in a vector in arrival order and serves them to a view newest first. AddLine
 * passes the text through StatusText before storing it, so mask and time stamp are fixed at that
 * moment. Text, Colour and data reach the store through Line, which turns a row into a vector
 * index.
 */
#include "ftpclient/StatusListModel.h"

#include <QLocale>

QString TStatusListModel::StatusText(QString text, const QDateTime& when)
{
    text.remove(QStringLiteral("<EOL>"));
    // Tested after the removal, so an "<EOL>" inside the first six characters cannot keep the
    // prefix from matching.
    if (text.left(6).toUpper() == QLatin1String("> PASS"))
        text = QStringLiteral("> PASS (versteckt)");
    return QStringLiteral("(") + QLocale().toString(when, QLocale::ShortFormat) + QStringLiteral(") ") + text;
}

void TStatusListModel::AddLine(const QString& text, const QColor& colour)
{
    // Row 0 is announced although the line goes to the back of the vector: the reversed lookup
    // makes the back row 0.
    beginInsertRows(QModelIndex(), 0, 0);
    m_lines.push_back(TLine{StatusText(text), colour});
    endInsertRows();
}

void TStatusListModel::Clear()
{
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

const TStatusListModel::TLine* TStatusListModel::Line(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_lines.size())
        return nullptr;
    // With three lines, row 0 gives index 2 and row 2 gives index 0. The pointer holds only until
    // the vector changes.
    return &m_lines[m_lines.size() - 1 - static_cast<size_t>(row)];
}

QString TStatusListModel::Text(int row) const
{
    const TLine* line = Line(row);
    return line ? line->Text : QString();
}

QColor TStatusListModel::Colour(int row) const
{
    const TLine* line = Line(row);
    return line ? line->Colour : QColor();
}

int TStatusListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant TStatusListModel::data(const QModelIndex& index, int role) const
{
    const TLine* line = Line(index.row());
    if (!line || index.column() != 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return line->Text;
    if (role == Qt::ForegroundRole)
        return line->Colour;
    return {};
}
