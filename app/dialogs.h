#pragma once

#include <QString>

class QUrl;
class QWidget;

// Every message box and file dialog of the client goes through here, so tests answer
// them without a person and no window calls QMessageBox itself.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    // A plain box without an icon and with an OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& text) = 0;
    virtual void information(QWidget* parent, const QString& text) = 0;
    // Yes and Cancel; true only for Yes.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // Empty when the agent cancels.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& proposed,
                                 const QString& filter) = 0;
    // Hands a file, folder or web address to the desktop's own program for it; false when
    // the desktop has none.
    virtual bool openUrl(const QUrl& url) = 0;
};

namespace dialogs {

DialogHost& host();
// Replaces the desktop's boxes (tests); nullptr restores them. Not owned.
void setHost(DialogHost* h);

inline void message(QWidget* parent, const QString& text) {
    host().message(parent, text);
}
inline void warning(QWidget* parent, const QString& text) {
    host().warning(parent, text);
}
inline void information(QWidget* parent, const QString& text) {
    host().information(parent, text);
}
inline bool confirm(QWidget* parent, const QString& text) {
    return host().confirm(parent, text);
}
inline bool openUrl(const QUrl& url) {
    return host().openUrl(url);
}

// The same boxes once the handler running now has returned. A box opened inside a socket's
// or a worker's handler runs an event loop inside it: that socket reads nothing more until
// the box closes, and the next frame's box opens inside this one. The parent, when given,
// is the window the box belongs over; gone by then, the box goes over the active window.
void messageLater(QWidget* parent, const QString& text);
void warningLater(QWidget* parent, const QString& text);

} // namespace dialogs
