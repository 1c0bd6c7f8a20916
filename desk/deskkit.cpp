#include "desk/deskkit.h"

#include "app/dialogs.h"
#include "app/logging.h"
#include "desk/notes.h"

#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace deskkit {

QPushButton* button(const QString& caption, const QString& name, QWidget* parent, int width,
                    int height) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(caption);
    b->setFixedSize(width, height);
    return b;
}

QLabel* label(const QString& caption, QWidget* parent, const QString& name) {
    auto* l = new QLabel(caption, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

QWidget* band(QWidget* parent, const QString& name, int height) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    if (height > 0)
        w->setFixedHeight(height);
    return w;
}

QWidget* captionBar(QWidget* parent, QBoxLayout* column, const QString& name,
                    const QString& caption, const QList<QPushButton*>& buttons) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(name);
    bar->setFixedHeight(32);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 2, 2, 2);
    row->setSpacing(1);
    auto* l = label(caption, bar);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    row->addWidget(l);
    row->addStretch(1);
    for (QPushButton* b : buttons) {
        b->setParent(bar);
        row->addWidget(b);
    }
    column->addWidget(bar);
    return bar;
}

QHBoxLayout* memoWithCounter(QWidget* parent, const MemoNames& n, QLabel*& up, QLabel*& down,
                             QPlainTextEdit*& memo) {
    auto* row = new QHBoxLayout;
    auto* side = new QVBoxLayout;
    side->setSpacing(0);
    up = label(n.caption, parent, n.upName);
    up->setAlignment(Qt::AlignCenter);
    down = label(u"-"_s, parent, n.downName);
    down->setAccessibleName(n.downAccessible);
    down->setAlignment(Qt::AlignCenter);
    side->addWidget(up);
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    side->addWidget(line);
    side->addWidget(down, 1);
    auto* sideBox = new QWidget(parent);
    sideBox->setFixedWidth(70);
    sideBox->setLayout(side);
    memo = new QPlainTextEdit(parent);
    // Tab leaves the memo: a tab character is never wanted in a note or a message.
    memo->setTabChangesFocus(true);
    memo->setObjectName(n.memoName);
    memo->setAccessibleName(n.caption);
    up->setBuddy(memo);
    row->addWidget(sideBox);
    row->addWidget(memo, 1);
    return row;
}

QDateEdit* datePicker(const QString& name, const QString& accessible, QWidget* parent) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setAccessibleName(accessible);
    d->setCalendarPopup(true);
    d->setFixedWidth(110);
    d->setDisplayFormat(u"yyyy-MM-dd"_s);
    return d;
}

void paintBox(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

void setAsideUnreadable(QWidget* parent, const QString& path, const QString& reason) {
    const QString aside = notes::moveAside(path, QDateTime::currentDateTime());
    qCWarning(lcDesk) << "unreadable" << path << reason << "moved to" << aside;
    dialogs::warning(parent, notes::unreadableText(path, aside, reason));
}

} // namespace deskkit
