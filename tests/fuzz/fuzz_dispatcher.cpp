// The phone link's dispatcher: any frame the server sends, in any order, becomes at most
// the typed signals its command names, and leaves the link in a state the desk knows.
#include "app/dialogs.h"
#include "app/session.h"
#include "fuzzcheck.h"
#include "link/messagingchannel.h"
#include "link/phonelink.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

// No box may come up from a frame: an error escaping a handler would show one.
class NoBoxes : public DialogHost {
    [[noreturn]] static void shown(const QString& text) {
        std::fprintf(stderr, "box from a frame: %s\n", qPrintable(text));
        std::abort();
    }

public:
    void message(QWidget*, const QString& t) override { shown(t); }
    void warning(QWidget*, const QString& t) override { shown(t); }
    void information(QWidget*, const QString& t) override { shown(t); }
    bool confirm(QWidget*, const QString& t) override { shown(t); }
    QString openFileName(QWidget*, const QString& t, const QString&, const QString&) override {
        shown(t);
    }
    QString saveFileName(QWidget*, const QString& t, const QString&, const QString&) override {
        shown(t);
    }
    bool openUrl(const QUrl& u) override { shown(u.toString()); }
};

struct World {
    int argc = 1;
    char name[8] = "fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    NoBoxes boxes;
    PhoneLink link;
    int signals = 0;
    QString lastRing;

    World() {
        dialogs::setHost(&boxes);
        const auto count = [this] {
            ++signals;
        };
        QObject::connect(&link, &PhoneLink::loginAccepted, count);
        QObject::connect(&link, &PhoneLink::resultButtonsReceived, count);
        QObject::connect(&link, &PhoneLink::callDataReceived,
                         [this](const QString&, const QStringList& infor) {
                             FUZZ_CHECK(infor.size() == 4, "four information fields");
                             ++signals;
                         });
        QObject::connect(&link, &PhoneLink::phoneStateChanged, count);
        QObject::connect(&link, &PhoneLink::ringing,
                         [this](const QString& number) { lastRing = number; });
        QObject::connect(&link, &PhoneLink::messageReceived, count);
        QObject::connect(&link, &PhoneLink::callResultStored, count);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World* w = new World;
    // The input is a run of frames, one per line, as a burst from the server.
    for (const QByteArray& frame : fuzzBytes(data, size).split('\n'))
        Q_EMIT w->link.channel()->textReceived(frame);
    const TCallStatus s = w->link.callStatus();
    FUZZ_CHECK(s == csNone || s == csCalling || s == csConnected || s == csHangUp,
               "a call status the desk knows");
    for (int b = 1; b <= 8; ++b)
        FUZZ_CHECK(!w->link.multiLine(b) || b <= 6, "only buttons 1 to 6 wrap");
    FUZZ_CHECK(session().MyUCode.size() <= 1024 * 1024, "session values bounded by the frame");
    return 0;
}
