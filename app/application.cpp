#include "app/application.h"

#include "app/dialogs.h"
#include "app/errors.h"
#include "app/logging.h"

OrbApplication::OrbApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

void OrbApplication::reportError(const std::exception& e) {
    QString text;
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        text = app->message();
    else
        text = QString::fromLocal8Bit(e.what());
    qCWarning(lcApp) << "error reached the event loop";
    dialogs::message(QApplication::activeWindow(), text);
}

bool OrbApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(e);
    } catch (...) {
        qCWarning(lcApp) << "unknown error reached the event loop";
        dialogs::message(QApplication::activeWindow(), QStringLiteral("오류가 발생했습니다."));
    }
    return false;
}
