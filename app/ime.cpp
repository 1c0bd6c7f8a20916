#include "app/ime.h"

#include "app/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QStandardPaths>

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
    return QStringLiteral("org.fcitx.Fcitx-") + QString::number(number);
}

} // namespace

void SetIMEMode(int Language) {
    if (Language != English && Language != Korean)
        return;
    const bool hangul = Language == Korean;

    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const QString fcitx5 = QStringLiteral("org.fcitx.Fcitx5");
        const QString c1 = QStringLiteral("org.fcitx.Fcitx.Controller1");
        const QString ctl = QStringLiteral("/controller");
        if (hangul) {
            callAsync(bus, fcitx5, ctl, c1, QStringLiteral("Activate"));
            callAsync(bus, fcitx5, ctl, c1, QStringLiteral("SetCurrentIM"),
                      {QStringLiteral("hangul")});
        } else {
            callAsync(bus, fcitx5, ctl, c1, QStringLiteral("Deactivate"));
        }

        const QString fcitx4 = fcitx4Service();
        const QString im = QStringLiteral("org.fcitx.Fcitx.InputMethod");
        const QString imPath = QStringLiteral("/inputmethod");
        if (hangul) {
            callAsync(bus, fcitx4, imPath, im, QStringLiteral("ActivateIM"));
            callAsync(bus, fcitx4, imPath, im, QStringLiteral("SetCurrentIM"),
                      {QStringLiteral("hangul")});
        } else {
            callAsync(bus, fcitx4, imPath, im, QStringLiteral("InactivateIM"));
        }
    }

    // IBus keeps its own bus; its command line is the stable way in. Only where the
    // application's input goes through IBus, and only to Hangul: IBus's Hangul engine
    // toggles Latin input itself.
    if (hangul && qEnvironmentVariable("QT_IM_MODULE") == QLatin1String("ibus")) {
        const QString ibus = QStandardPaths::findExecutable(QStringLiteral("ibus"));
        if (!ibus.isEmpty())
            QProcess::startDetached(ibus, {QStringLiteral("engine"), QStringLiteral("hangul")});
    }
    qCDebug(lcApp) << "input method requested:" << (hangul ? "Korean" : "English");
}
