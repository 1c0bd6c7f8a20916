// The administrator's configuration file: any content loads or is refused with a detail
// naming the file for the log and a box that does not, and what loads is within its bounds.
#include "app/config.h"
#include "app/errors.h"
#include "fuzzcheck.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(u"orbelin.conf"_s);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(fuzzBytes(data, size));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    try {
        const ClientConfig c = ClientConfig::load(path);
        FUZZ_CHECK(c.path == path, "knows its file");
        FUZZ_CHECK(c.connectTimeoutSec >= 1 && c.connectTimeoutSec <= 60, "connect time-out");
        FUZZ_CHECK(c.companyTimeoutSec >= 1 && c.companyTimeoutSec <= 300, "statement time-out");
        FUZZ_CHECK(c.linkRetryMaxSec >= 1 && c.linkPongTimeoutSec >= 3, "link waits");
        FUZZ_CHECK(c.linkMaxBinaryMiB >= 64, "updates fit");
    } catch (const AppError& e) {
        FUZZ_CHECK(e.detail().contains(path), "refusal names the file in the log");
        FUZZ_CHECK(!e.message().contains(path), "the box leaves the file to the log");
    }
    return 0;
}
