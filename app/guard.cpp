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

QString internalErrorText() {
    return u"프로그램 내부 오류로 이 작업을 마치지 못했습니다. 방금 한 작업이 저장되었는지 "
           "확인해 주십시오. 다시 일어나면 관리자에게 알려 주십시오."_s;
}

void reportError(const std::exception& e) {
    // The client's own errors carry a box text and a detail for the log; anything else
    // speaks the library's English, which is for the log alone.
    if (const auto* app = dynamic_cast<const AppError*>(&e)) {
        qCWarning(lcApp).noquote() << "error reached the event loop:"
                                   << (app->detail().isEmpty() ? app->message() : app->detail());
        if (reporter())
            reporter()(app->message());
        return;
    }
    qCWarning(lcApp).noquote() << "error reached the event loop:"
                               << QString::fromLocal8Bit(e.what());
    if (reporter())
        reporter()(internalErrorText());
}

void reportUnknownError() {
    qCWarning(lcApp) << "unknown error reached the event loop";
    if (reporter())
        reporter()(internalErrorText());
}
