#include "app/guard.h"

#include "app/errors.h"
#include "app/logging.h"

#include <QString>

using namespace Qt::StringLiterals;

namespace {
// Set from other files' static initialisers: made on first use, whatever their order.
ErrorReporter& reporter() {
    static ErrorReporter r;
    return r;
}
} // namespace

void setErrorReporter(ErrorReporter r) {
    reporter() = std::move(r);
}

void reportError(const std::exception& e) {
    QString text;
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        text = app->message();
    else
        text = QString::fromLocal8Bit(e.what());
    qCWarning(lcApp) << "error reached the event loop";
    if (reporter())
        reporter()(text);
}

void reportUnknownError() {
    qCWarning(lcApp) << "unknown error reached the event loop";
    if (reporter())
        reporter()(u"오류가 발생했습니다."_s);
}
