#include "app/inifile.h"

#include "app/logging.h"
#include "app/savefile.h"

#include <QFile>
#include <QMutex>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

struct SaveFailures {
    QMutex lock;
    IniFile::SaveFailureNotice notice;
    QSet<QString> told;
};

SaveFailures& saveFailures() {
    static SaveFailures f;
    return f;
}

void tellSaveFailure(const QString& path) {
    SaveFailures& f = saveFailures();
    IniFile::SaveFailureNotice notice;
    {
        QMutexLocker locker(&f.lock);
        if (!f.notice || f.told.contains(path))
            return;
        f.told.insert(path);
        notice = f.notice;
    }
    notice(path);
}

QString sectionName(const QString& line) {
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
        return t.mid(1, t.size() - 2).trimmed();
    return {};
}

bool isSection(const QString& line) {
    const QString t = line.trimmed();
    return t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']');
}

// Key of a "key=value" line; empty for comments, sections and lines without "=".
QString keyOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') || isSection(t))
        return {};
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return {};
    return line.left(eq).trimmed();
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path)) {
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString text = textfile::decode(f.readAll()).text;
    // Split by hand: a regular expression refuses text holding a lone surrogate (a UTF-16
    // file may), and the whole file would become one line.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        m_lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        m_lines.append(text.mid(start));
}

QList<std::pair<QString, QString>> IniFile::entries() const {
    QList<std::pair<QString, QString>> out;
    QString section;
    for (const QString& line : m_lines) {
        if (isSection(line)) {
            section = sectionName(line);
            continue;
        }
        const QString k = keyOf(line);
        if (!k.isEmpty())
            out.append({section, k});
    }
    return out;
}

IniFile::Found IniFile::find(const QString& section, const QString& key) const {
    Found r;
    bool inSection = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString& line = m_lines.at(i);
        if (isSection(line)) {
            if (inSection)
                break; // a repeated section later in the file is not searched: first wins
            inSection = sectionName(line).compare(section, Qt::CaseInsensitive) == 0;
            if (inSection) {
                r.sectionLine = i;
                r.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        const QString k = keyOf(line);
        if (!k.isEmpty()) {
            r.sectionEnd = i + 1;
            if (r.keyLine < 0 && k.compare(key, Qt::CaseInsensitive) == 0)
                r.keyLine = i;
        }
    }
    return r;
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    return find(section, key).keyLine >= 0;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& fallback) const {
    const Found f = find(section, key);
    if (f.keyLine < 0)
        return fallback;
    const QString& line = m_lines.at(f.keyLine);
    return line.mid(line.indexOf(u'=') + 1).trimmed();
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const {
    bool ok = false;
    const int v = readString(section, key).toInt(&ok);
    return ok ? v : fallback;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // A line break in a value would split it into a stray line on the next read.
    QString flat = value;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString line = key + u'=' + flat;
    const Found f = find(section, key);
    if (f.keyLine >= 0) {
        m_lines[f.keyLine] = line;
    } else if (f.sectionLine >= 0) {
        m_lines.insert(f.sectionEnd, line);
    } else {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(u'[' + section + u']');
        m_lines.append(line);
    }
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::setSaveFailureNotice(SaveFailureNotice notice) {
    SaveFailures& f = saveFailures();
    QMutexLocker locker(&f.lock);
    f.notice = std::move(notice);
    f.told.clear();
}

bool IniFile::save() const {
    // UTF-8 with its mark: lossless for any title the agent types, and still recognised
    // when read back (files of earlier versions without a mark read as code page 949).
    QString text = m_lines.join(u"\r\n"_s);
    if (!m_lines.isEmpty())
        text += u"\r\n"_s;
    // savefile also takes an existing file that everyone could read back to its owner.
    QString error;
    if (!savefile::write(m_path, textfile::encode(text, textfile::Encoding::Utf8Bom), &error)) {
        qCWarning(lcApp) << "cannot write settings file" << m_path << error;
        tellSaveFailure(m_path);
        return false;
    }
    return true;
}
