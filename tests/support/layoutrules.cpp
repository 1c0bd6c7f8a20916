/*
 * Walks the widget tree of a window and describes, one string per finding, the controls that are
 * badly placed; an empty list means none were found. layoutViolations compares each control with
 * its parent, its buddy and its siblings, while outOfView follows it outwards through its
 * ancestors up to the window. Both pick controls with the same helpers, so a change to those
 * shifts what both report.
 */
#include "layoutrules.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QString nameOf(const QWidget* w) {
    const QString n = w->objectName();
    return QString::fromLatin1(w->metaObject()->className()) +
           (n.isEmpty() ? QString() : u" "_s + n);
}

// A label without text does not count, so an empty one may overlap or stick out unreported. Date
// and time edits count through QAbstractSpinBox.
bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) ||
           (qobject_cast<const QLabel*>(w) && !static_cast<const QLabel*>(w)->text().isEmpty());
}

// Inside a scroll area's viewport the content may be larger than what shows.
bool scrolled(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
            area && area->viewport() == p)
            return true;
    }
    return false;
}

// Parts of composite widgets (a combo box's line edit, a tab bar's scroll buttons, an item
// view's editors) are theirs. A plain scroll area is no control: it only holds them.
bool partOfAControl(const QWidget* w, const QWidget* window) {
    // The walk starts at the parent, so a spin box is itself checked while the line edit inside it
    // is skipped.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (isControl(p) || qobject_cast<const QTabBar*>(p) ||
            (qobject_cast<const QAbstractScrollArea*>(p) && !qobject_cast<const QScrollArea*>(p)))
            return true;
    }
    return false;
}

} // namespace

QStringList layoutViolations(const QWidget* window) {
    QStringList out;
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    QList<const QWidget*> controls;
    for (const QWidget* w : all) {
        // isVisibleTo asks whether the widget would show if the window did, so the window need not
        // be on screen; pages of a tab widget that are not current stay out.
        if (!w->isVisibleTo(window) || w->isWindow() || !isControl(w) || partOfAControl(w, window))
            continue;
        controls.append(w);
        const QWidget* parent = w->parentWidget();
        if (!scrolled(w, window) && !parent->rect().contains(w->geometry()))
            out << u"inside: %1 at %2,%3 %4x%5 leaves %6 (%7x%8)"_s
                       .arg(nameOf(w))
                       .arg(w->x())
                       .arg(w->y())
                       .arg(w->width())
                       .arg(w->height())
                       .arg(nameOf(parent))
                       .arg(parent->width())
                       .arg(parent->height());
        if (const auto* b = qobject_cast<const QAbstractButton*>(w);
            b && b->text().isEmpty() && b->accessibleName().isEmpty() && b->icon().isNull())
            out << u"captioned: %1 has neither caption nor name"_s.arg(nameOf(w));
        if (const auto* l = qobject_cast<const QLabel*>(w)) {
            const QWidget* buddy = l->buddy();
            if (buddy && buddy->isVisibleTo(window) && buddy->parentWidget() == parent) {
                const QRect lr = l->geometry(), br = buddy->geometry();
                const bool sameRow = lr.top() <= br.bottom() && br.top() <= lr.bottom();
                // QRect::right() is left + width - 1: a label at 0 that is 100 wide ends at 99, so
                // a buddy at 100 passes and one at 99 is reported.
                if (sameRow && lr.left() < br.left() && lr.right() >= br.left())
                    out << u"buddy: %1 runs into %2"_s.arg(nameOf(l), nameOf(buddy));
            }
        }
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls[i];
            const QWidget* b = controls[j];
            // Geometry is relative to the parent, so only siblings can be compared. Starting j at
            // i + 1 reports each pair once.
            if (a->parentWidget() == b->parentWidget() && a->geometry().intersects(b->geometry()))
                out << u"apart: %1 overlaps %2"_s.arg(nameOf(a), nameOf(b));
        }
    }
    return out;
}

QStringList outOfView(const QWidget* window, bool panelsScroll) {
    const auto* main = qobject_cast<const QMainWindow*>(window);
    const QWidget* central = main ? main->centralWidget() : nullptr;
    QStringList out;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow() || !isControl(w) || partOfAControl(w, window))
            continue;
        // The control's rectangle in each widget it is in, the window last.
        QRect r = w->rect();
        const QWidget* at = w;
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            // Moves r from the coordinates of at into those of p: a button at 10,5 in a panel at
            // 100,50 becomes 110,55 in the panel's parent.
            r.translate(at->pos());
            at = p;
            const auto* area = qobject_cast<const QScrollArea*>(p->parentWidget());
            // What lies in a scrolling panel can be scrolled to, so the walk ends at its viewport.
            // A scroll area that is the main window's central widget gets no such allowance: its
            // controls must fit without scrolling.
            if (panelsScroll && area && area->viewport() == p && area != central)
                break;
            if (!p->rect().contains(r)) {
                out << u"in view: %1 at %2,%3 %4x%5 of %6 (%7x%8)"_s.arg(nameOf(w))
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(nameOf(p))
                           .arg(p->width())
                           .arg(p->height());
                // One finding per control, naming the innermost ancestor it leaves.
                break;
            }
            if (p == window)
                break;
        }
    }
    return out;
}
