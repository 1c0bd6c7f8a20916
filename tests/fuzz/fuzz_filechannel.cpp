// The file channel's announcing messages and where a recording they name would be stored:
// inside the recordings folder or nowhere.
#include "files/recordings.h"
#include "fuzzcheck.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<recordings::Announcement> a =
        recordings::parseAnnouncement(fuzzBytes(data, size));
    if (!a)
        return 0;

    // The request we would send for the same names reads back as them.
    const std::optional<recordings::Announcement> back =
        recordings::parseAnnouncement(recordings::requestMessage(a->filename, a->ucode));
    FUZZ_CHECK(back && back->filename == a->filename && back->ucode == a->ucode,
               "request round trip");

    if (!recordings::isPlainName(a->filename) ||
        (!a->ucode.isEmpty() && !recordings::isPlainName(a->ucode)))
        return 0;
    const QString base = u"/base/folder"_s;
    const QString rec = recordings::recFolder(base);
    const QString path = recordings::recordingPath(base, a->ucode, a->filename);
    const QString folder = a->ucode.isEmpty() ? rec : recordings::dateFolder(base, a->ucode);
    FUZZ_CHECK(QDir::cleanPath(path) == path, "no dot segments in a stored path");
    FUZZ_CHECK(QFileInfo(path).absolutePath() == folder, "stored in its own folder");
    FUZZ_CHECK(path.startsWith(rec + u'/'), "inside the recordings folder");
    FUZZ_CHECK(QFileInfo(path).fileName() == a->filename, "under the name given");
    return 0;
}
