#pragma once

#include <concepts>
#include <exception>
#include <functional>
#include <utility>

class QString;

// The general error report: logs that something went wrong and hands the text to the
// reporter the program installed (the window layer shows it in a box, after the handler
// that failed has returned). The box says what happened and what to do in the agent's
// words; the statement, the server's message or a library's own text go to the log.
// Without a reporter the log line is all.
using ErrorReporter = std::function<void(const QString& text)>;
void setErrorReporter(ErrorReporter reporter);
void reportError(const std::exception& e);
void reportUnknownError();
// What the agent reads for an error that is not the client's own.
QString internalErrorText();

// Wraps a handler so that an error it raises is reported where it happens instead of
// unwinding through the toolkit's own frames (which are not built to be unwound: their
// clean-up would be skipped). The window stays usable; the event is simply over.
template <typename F> auto guarded(F f) {
    return [f = std::move(f)](
        auto&&... args) mutable requires std::invocable<F&, decltype(args)...> {
        try {
            std::invoke(f, std::forward<decltype(args)>(args)...);
        } catch (const std::exception& e) {
            reportError(e);
        } catch (...) {
            reportUnknownError();
        }
    };
}

// The same for a handler method that takes no arguments, whatever the signal carries.
template <typename T> auto guarded(T* object, void (T::*method)()) {
    return guarded([object, method] { (object->*method)(); });
}
