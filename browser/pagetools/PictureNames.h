#pragma once

// The pictures of a page as the picture grabber lists them, and the file
// names they are saved under: a name from a page or a server is reduced to one
// safe path component, numbered when asked, and kept apart from the names
// given before in the same run.

#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

struct TPagePicture {
    QString Name;     // the last path segment of the address, decoded; may be empty
    int Width = 0;
    int Height = 0;
    QString Alt;
    QString Address;
    qint64 Bytes = -1;  // -1: unknown
};

struct TPagePictures {
    QList<TPagePicture> Pictures;
    int Frames = 0;              // frames of the top document
    int CrossOriginFrames = 0;   // frames that could not be read
    bool Truncated = false;
    QString Title;
};

class TPictureNames {
public:
    static constexpr int MaxPictures = 5000;
    static constexpr int MaxNameBytes = 255;

    // The value of PagePictures.js: one entry per distinct name (blanks at
    // both ends and letter case ignored; the first wins); pictures without a
    // name (data: addresses) count as distinct by their address.
    static TPagePictures FromScript(const QJsonValue& value);

    // "0007", "0100", "12345".
    static QString NumberText(int n);
    // logo.gif, 7: "logo_0007.gif" at the end, "0007_logo.gif" in front;
    // a name without "." gets the number at its end.
    static QString Numbered(const QString& name, int n, bool atEnd);
    // One safe path component for a name: no "/", "\", NUL or control
    // character, no leading ".", at most MaxNameBytes - reserve bytes (the
    // extension kept). A result without a letter or digit falls back to
    // "bild_<index>.<ext>", ext from the address or the name.
    static QString SafeName(const QString& name, const QString& address, int index, int reserve = 24);
    // The extension a picture is saved with when its name gives none.
    static QString ExtensionFor(const QString& name, const QString& address);

    // The name unchanged when not yet given in this run, else "name (2).ext", ...
    QString Unique(const QString& name);

private:
    QSet<QString> m_given;
};
