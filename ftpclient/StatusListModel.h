#pragma once

// The lines of the status list at the bottom of the FTP client window, newest
// on top, each in its colour. Lines are kept in arrival order and shown
// reversed, so a line added on top costs the same however long the list is.

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QString>

#include <vector>

class TStatusListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The line as shown: "<EOL>" removed, a password command masked, and
    // "(<date time>) " in front.
    static QString StatusText(QString text, const QDateTime& when = QDateTime::currentDateTime());

    void AddLine(const QString& text, const QColor& colour);
    void Clear();

    // Row 0 is the newest line.
    QString Text(int row) const;
    QColor Colour(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct TLine {
        QString Text;
        QColor Colour;
    };
    const TLine* Line(int row) const;

    std::vector<TLine> m_lines;
};
