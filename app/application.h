#pragma once

#include <QApplication>

// The last net under every handler: an error that escapes one (handlers connected
// through guarded() never let one escape) is shown by the general error report and the
// event is dropped, so the program goes on instead of ending.
class OrbApplication : public QApplication {
public:
    OrbApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
