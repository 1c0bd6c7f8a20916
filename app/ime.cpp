#include "app/ime.h"

#include "app/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

void callAsync(const QDBusConnection& bus, const QString& service, const QString& path,
               const QString& iface, const QString& method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
    m.setArguments(args);
    // Never start an input method the desktop does not run already.
    m.setAutoStartService(false);
    bus.asyncCall(m);
}

// fcitx 4 owns one bus name per X display, "org.fcitx.Fcitx-<n>" with n taken from DISPLAY
// (":1.0" is display 1), and display 0 where DISPLAY gives no number; no daemon owns the
// bare "org.fcitx.Fcitx".
QString fcitx4Service() {
    const QString display = qEnvironmentVariable("DISPLAY");
    int number = 0;
    const qsizetype colon = display.indexOf(u':');
    if (colon >= 0) {
        const QStringView rest = QStringView(display).sliced(colon + 1);
        const qsizetype dot = rest.indexOf(u'.');
        bool ok = false;
        const int n = (dot < 0 ? rest : rest.first(dot)).toInt(&ok);
        if (ok && n >= 0)
            number = n;
    }
    return u"org.fcitx.Fcitx-"_s + QString::number(number);
}

} // namespace

void SetIMEMode(int Language) {
    if (Language != English && Language != Korean)
        return;
    const bool hangul = Language == Korean;

    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const QString fcitx5 = u"org.fcitx.Fcitx5"_s;
        const QString c1 = u"org.fcitx.Fcitx.Controller1"_s;
        const QString ctl = u"/controller"_s;
        if (hangul) {
            callAsync(bus, fcitx5, ctl, c1, u"Activate"_s);
            callAsync(bus, fcitx5, ctl, c1, u"SetCurrentIM"_s,
                      {u"hangul"_s});
        } else {
            callAsync(bus, fcitx5, ctl, c1, u"Deactivate"_s);
        }

        const QString fcitx4 = fcitx4Service();
        const QString im = u"org.fcitx.Fcitx.InputMethod"_s;
        const QString imPath = u"/inputmethod"_s;
        if (hangul) {
            callAsync(bus, fcitx4, imPath, im, u"ActivateIM"_s);
            callAsync(bus, fcitx4, imPath, im, u"SetCurrentIM"_s,
                      {u"hangul"_s});
        } else {
            callAsync(bus, fcitx4, imPath, im, u"InactivateIM"_s);
        }
    }

    // IBus keeps its own bus; its command line is the stable way in. Only where the
    // application's input goes through IBus, and only to Hangul: IBus's Hangul engine
    // toggles Latin input itself.
    if (hangul && qEnvironmentVariable("QT_IM_MODULE") == QLatin1String("ibus")) {
        const QString ibus = QStandardPaths::findExecutable(u"ibus"_s);
        if (!ibus.isEmpty())
            QProcess::startDetached(ibus, {u"engine"_s, u"hangul"_s});
    }
    qCDebug(lcApp) << "input method requested:" << (hangul ? "Korean" : "English");
}
