#pragma once

#include <QString>

#include <functional>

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

// Each box runs an event loop until it is answered; while one is up, boxes shown "later"
// wait for it instead of opening over it.
void message(QWidget* parent, const QString& text);
void warning(QWidget* parent, const QString& text);
void information(QWidget* parent, const QString& text);
bool confirm(QWidget* parent, const QString& text);
inline bool openUrl(const QUrl& url) {
    return host().openUrl(url);
}
// Boxes up now (nested ones counted), and notices waiting to be shown.
int boxesOpen();
int noticesWaiting();

// The same boxes once the handler running now has returned. A box opened inside a socket's
// or a worker's handler runs an event loop inside it: that socket reads nothing more until
// the box closes, and the next frame's box opens inside this one. The parent, when given,
// is the window the box belongs over; gone by then, the box goes over the active window.
// Never stacked: they are shown one after another, each once no other box is up, and the
// same text asked for again while it waits is shown once, saying how often it came.
void messageLater(QWidget* parent, const QString& text);
void warningLater(QWidget* parent, const QString& text);
void informationLater(QWidget* parent, const QString& text);
// The same, and once the agent has closed the box, `closed` runs, provided the parent is
// still there: what the box was about belongs to that window. The parent is required;
// such a notice is never merged with another.
void warningLater(QWidget* parent, const QString& text, std::function<void()> closed);
void informationLater(QWidget* parent, const QString& text, std::function<void()> closed);

} // namespace dialogs
