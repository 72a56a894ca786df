#pragma once

// The INI-style setting file shared by KivoBrowser and KivoFTP: named sections of
// name=value lines, read whole when opened, changed in memory and written whole
// on request. Section and value names are matched without regard to case; of two
// sections or two names that fold to the same text, the last one is read and
// changed, and both are written back.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <stdexcept>
#include <vector>

class ESettingFileError : public std::runtime_error {
public:
    explicit ESettingFileError(const QString& message);
    QString Message() const { return QString::fromUtf8(what()); }
};

class TCustomSettingFile {
public:
    explicit TCustomSettingFile(QString fileName);
    virtual ~TCustomSettingFile();
    TCustomSettingFile(const TCustomSettingFile&) = delete;
    TCustomSettingFile& operator=(const TCustomSettingFile&) = delete;

    const QString& FileName() const { return m_fileName; }

    virtual QString GetString(const QString& section, const QString& name, const QString& defaultValue) const = 0;
    virtual void PutString(const QString& section, const QString& name, const QString& value) = 0;
    virtual int GetInteger(const QString& section, const QString& name, int defaultValue) const;
    virtual void PutInteger(const QString& section, const QString& name, int value);
    virtual bool GetBool(const QString& section, const QString& name, bool defaultValue) const;
    virtual void PutBool(const QString& section, const QString& name, bool value);
    // Hexadecimal text, two digits a byte; returns the number of bytes read.
    virtual qsizetype GetBinary(const QString& section, const QString& name, QByteArray& data) const;
    virtual QDate GetDate(const QString& section, const QString& name, const QDate& defaultValue) const;
    virtual QDateTime GetDateTime(const QString& section, const QString& name, const QDateTime& defaultValue) const;
    virtual double GetFloat(const QString& section, const QString& name, double defaultValue) const;
    virtual QTime GetTime(const QString& section, const QString& name, const QTime& defaultValue) const;
    virtual void PutBinary(const QString& section, const QString& name, const QByteArray& data);
    virtual void PutDate(const QString& section, const QString& name, const QDate& value);
    virtual void PutDateTime(const QString& section, const QString& name, const QDateTime& value);
    virtual void PutFloat(const QString& section, const QString& name, double value);
    virtual void PutTime(const QString& section, const QString& name, const QTime& value);
    virtual QStringList GetKeyNames(const QString& section) const = 0;
    virtual QStringList GetSectionNames() const = 0;
    virtual QStringList GetSectionLines(const QString& section) const = 0;
    virtual void DropSection(const QString& section) = 0;
    virtual void DropKey(const QString& section, const QString& name) = 0;
    // Throws ESettingFileError when the file cannot be written.
    virtual void WriteFile() = 0;

    // True when the section exists and holds at least one line.
    bool HasSection(const QString& section) const;

    // The integer rule of the file: an optional sign and decimal digits, or "$"
    // (or a leading "0x") and hexadecimal digits; anything else gives the default.
    static int ParseInteger(const QString& text, int defaultValue);

protected:
    TCustomSettingFile(TCustomSettingFile&&) = default;
    TCustomSettingFile& operator=(TCustomSettingFile&&) = default;

private:
    QString m_fileName;
};

class TSettingFile : public TCustomSettingFile {
public:
    // Reads the file when it exists. Throws ESettingFileError when an existing
    // file cannot be read or is refused (IsUsableFile), so that a later write
    // never replaces it with nothing.
    explicit TSettingFile(const QString& fileName);
    TSettingFile(TSettingFile&&) = default;
    TSettingFile& operator=(TSettingFile&&) = default;

    QString GetString(const QString& section, const QString& name, const QString& defaultValue) const override;
    void PutString(const QString& section, const QString& name, const QString& value) override;
    QStringList GetKeyNames(const QString& section) const override;
    QStringList GetSectionNames() const override;
    QStringList GetSectionLines(const QString& section) const override;
    void DropSection(const QString& section) override;
    void DropKey(const QString& section, const QString& name) override;
    void WriteFile() override;

    // The file's text as it would be read and written, for callers that hold the
    // bytes already (and for tests).
    void LoadFromData(const QByteArray& data);
    QByteArray ComposeData() const;

    // True when `fileName` may be read and written as a setting file: it does not
    // exist yet, it is a regular file, or it is a link whose final target is a
    // regular file of this user. Anything else (a FIFO, a device, a socket, a
    // folder, a link to nothing or to another user's file) is refused before it
    // is opened; `reason` then says why, for the user and the log.
    static bool IsUsableFile(const QString& fileName, QString* reason = nullptr);

    // Told when the write protection of an existing file cannot be removed.
    // The programs show the message; the default only logs it.
    using TWarningHandler = std::function<void(const QString& message)>;
    static void SetReadOnlyWarningHandler(TWarningHandler handler);

private:
    // The lines of one section, with a lazily rebuilt index from folded name
    // (text before the first "=") to the position of the last line with it.
    class TLineList {
    public:
        const QStringList& Lines() const { return m_lines; }
        qsizetype FindName(const QString& name) const;
        void Append(const QString& line);
        void Replace(qsizetype index, const QString& line);
        void Remove(qsizetype index);

    private:
        QStringList m_lines;
        mutable QHash<QString, qsizetype> m_nameIndex;
        mutable bool m_nameIndexValid = false;
    };

    struct TSection {
        QString Name;
        TLineList Lines;
    };

    void ParseLines(const QString& text);
    void ClearReadOnlyFlag(int descriptor);
    qsizetype FindSection(const QString& section) const;
    TSection& AddSection(const QString& section);

    std::vector<TSection> m_sections;
    mutable QHash<QString, qsizetype> m_sectionIndex;
    mutable bool m_sectionIndexValid = false;
};
