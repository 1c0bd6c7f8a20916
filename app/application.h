#pragma once

#include <QApplication>
#include <QIcon>

// The last net under every handler: an error that escapes one (handlers connected
// through guarded() never let one escape) is shown by the general error report and the
// event is dropped, so the program goes on instead of ending.
class OrbApplication : public QApplication {
public:
    OrbApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Qt's own texts (the standard buttons of message boxes, the context menus of edits) in
// Korean, whatever the desktop's language: the file installed beside the program first,
// then the system's Qt translations. False when neither could be loaded.
bool installQtTranslation(QCoreApplication& app);
// The program's icon, drawn for the sizes desktops ask for (app/desktop/icons).
QIcon programIcon();
