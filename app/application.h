#pragma once

#include <QApplication>

// The one general error report: anything a handler lets escape is shown in a box and
// the event is dropped, so the window stays usable instead of the program ending.
class OrbApplication : public QApplication {
public:
    OrbApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows what went wrong: a failed statement shows its text, as every database
    // failure of the client does.
    static void reportError(const std::exception& e);
};
