#pragma once

#include "app/codec.h"

#include <QString>
#include <QStringList>

#include <functional>

// Settings in the usual INI layout, edited line by line: writing a key replaces only
// that line (or adds one), so comments, unknown sections and other keys survive.
// Section and key names match without regard to case, as INI files always have.
// A value is everything after the first "=", commas and quotes included.
class IniFile {
public:
    // A missing or unreadable file reads as empty: every key gives its default.
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    QString readString(const QString& section, const QString& key,
                       const QString& fallback = {}) const;
    // Not a whole integer (or missing) gives the fallback.
    int readInteger(const QString& section, const QString& key, int fallback) const;
    bool hasKey(const QString& section, const QString& key) const;
    // Every section and key of the file in its order, as written; the section is empty for
    // keys above the first one.
    QList<std::pair<QString, QString>> entries() const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    // Forgets every line read: what is written next is the whole file.
    void clear() { m_lines.clear(); }

    // Replaces the file in one step, so a crash mid-write never leaves half a file. The
    // file is readable by its owner only, whatever it was before: it holds the agent's
    // account. False when the folder or file cannot be written; the first failure for
    // each file also goes to the save-failure notice.
    bool save() const;

    // Who tells the agent that settings were not stored; the application installs one
    // that shows a box. Called once per file for the whole run, not at every save.
    using SaveFailureNotice = std::function<void(const QString& path)>;
    static void setSaveFailureNotice(SaveFailureNotice notice);

private:
    struct Found {
        qsizetype sectionLine = -1; // line of "[section]", -1 when absent
        qsizetype keyLine = -1;     // line of "key=", -1 when absent
        qsizetype sectionEnd = 0;   // where a new key of that section goes
    };
    Found find(const QString& section, const QString& key) const;

    QString m_path;
    QStringList m_lines;
};
