#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QColor;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The building blocks the desk's panels share: fixed-size buttons, labels, bands, the bold
// caption bars above the right column's panels and the memo with a counter beside it.
namespace deskkit {

// A band that asks for a height and gives way below it, down to what its contents need:
// a fixed height would push the controls under it out of a short window.
class Band : public QWidget {
public:
    Band(QWidget* parent, const QString& name, int wanted);
    QSize sizeHint() const override;
    int wanted() const { return m_wanted; }
    void setWanted(int height);

private:
    int m_wanted;
};

// A row of controls that scrolls sideways when its column is narrower than the row, instead
// of pressing the controls over each other; the scroll bar takes room only while it shows.
class SidewaysStrip : public QScrollArea {
public:
    SidewaysStrip(QWidget* row, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

QPushButton* button(const QString& caption, const QString& name, QWidget* parent, int width = 80,
                    int height = 28);
QLabel* label(const QString& caption, QWidget* parent, const QString& name = {});
QWidget* band(QWidget* parent, const QString& name, int height);
// A bar 32 high with a bold caption on the left and buttons on the right, added to column.
QWidget* captionBar(QWidget* parent, QBoxLayout* column, const QString& name,
                    const QString& caption, const QList<QPushButton*>& buttons);

// A memo with its caption above a rule and a counter below, in a narrow left column: the
// call note with the call timer, the message with its byte count.
struct MemoNames {
    QString caption, upName, downName, downAccessible, memoName;
};
QHBoxLayout* memoWithCounter(QWidget* parent, const MemoNames& n, QLabel*& up, QLabel*& down,
                             QPlainTextEdit*& memo);

// The caption above the rule takes at most half of what it and the counter have together.
void balanceCounter(QLabel* up, QLabel* down);

QDateEdit* datePicker(const QString& name, const QString& accessible, QWidget* parent);

// Sets the palette's window colour (the status lights, the lit result buttons' strip).
void paintBox(QWidget* w, const QColor& c);

// A start-up file that cannot be read would fail again at every start and block the save
// at close; it is moved aside under a dated name (never deleted: it may hold the agent's
// work) and the agent is told where it went. The list or text starts empty.
void setAsideUnreadable(QWidget* parent, const QString& path, const QString& reason);

} // namespace deskkit
