// The agent's settings file: any file read, one key written and saved, read again. The
// written value comes back as written (line breaks flattened, outer spaces dropped) and
// every other key keeps its value.
#include "app/inifile.h"
#include "fuzzcheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>

using namespace Qt::StringLiterals;

namespace {

const std::array<std::pair<const char16_t*, const char16_t*>, 8> kKeys = {{
    {u"login", u"save"},
    {u"login", u"user"},
    {u"login", u"password"},
    {u"login", u"phone"},
    {u"ACC", u"Width"},
    {u"RightWin", u"Left"},
    {u"mms", u"Title"},
    {u"mms", u"ExtName"},
}};

QString trimmedLikeTheReader(QString value) {
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    return value.trimmed();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    static QTemporaryDir dir;
    const QString path = dir.filePath(u"orbelin.ini"_s);
    // The first byte picks the key, the next byte says where the value ends, the rest is
    // the file.
    const auto& [section, key] = kKeys[data[0] % kKeys.size()];
    const std::size_t valueLen = std::min<std::size_t>(data[1], size - 2);
    const QString value =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(valueLen));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data + 2 + valueLen), qsizetype(size - 2 - valueLen));
    }

    IniFile ini(path);
    std::array<QString, kKeys.size()> before;
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        before[i] = ini.readString(QString::fromUtf16(kKeys[i].first),
                                   QString::fromUtf16(kKeys[i].second), u"\x01"_s);
    const QString s = QString::fromUtf16(section);
    const QString k = QString::fromUtf16(key);
    ini.writeString(s, k, value);
    FUZZ_CHECK(ini.readString(s, k) == trimmedLikeTheReader(value), "written value reads back");
    FUZZ_CHECK(ini.save(), "saves");

    const IniFile back(path);
    FUZZ_CHECK(back.readString(s, k) == trimmedLikeTheReader(value), "value survives a save");
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const QString si = QString::fromUtf16(kKeys[i].first);
        const QString ki = QString::fromUtf16(kKeys[i].second);
        if (si == s && ki == k)
            continue;
        // The file is saved as UTF-8, which stores a lone surrogate as U+FFFD.
        FUZZ_CHECK(back.readString(si, ki, u"\x01"_s) == textfile::storable(before[i]),
                   "other keys survive");
    }
    return 0;
}
