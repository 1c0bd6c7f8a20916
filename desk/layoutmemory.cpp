/*
 * Keeps the desk's window geometry, column widths, sort orders and panel visibility in an ini
 * file. restore() and save() mirror each other: one section for the window and one per work list,
 * named by the grid's object name, so the keys on both sides must match. The panel functions use a
 * section per panel in the file they are given.
 */
#include "desk/layoutmemory.h"

#include "app/inifile.h"
#include "app/session.h"
#include "data/worklists.h"
#include "desk/worklistgrid.h"
#include "desk/worklisttabs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace layoutmemory {

namespace {

const QString kWindow = u"Window"_s;
// Smaller than this the desk's strips cannot be reached to make it larger again.
constexpr int kSmallest = 200;

// One part that is no number discards the whole list: "80,x,60" gives no widths, since leaving out
// just the bad part would move 60 to the wrong column. Empty text gives an empty list too.
QList<int> parseWidths(const QString& text) {
    QList<int> widths;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int w = part.trimmed().toInt(&ok);
        if (!ok)
            return {};
        widths.append(w);
    }
    return widths;
}

QString joinWidths(const QList<int>& widths) {
    QStringList parts;
    for (int w : widths)
        parts.append(QString::number(w));
    return parts.join(u',');
}

// Renaming a grid object therefore loses the widths and sort order kept under its old name.
QString section(const WorkListTabs* lists, WorkList list) {
    return lists->grid(list)->objectName();
}

} // namespace

QString fileFor(const QString& settingsFile) {
    return settingsSibling(settingsFile, u"layout"_s);
}

void restore(const QString& path, QWidget* window, WorkListTabs* lists) {
    const IniFile ini(path);

    // Missing keys read as 0, so without a kept size the test below fails and the window stays as
    // it is.
    const QRect kept(ini.readInteger(kWindow, u"left"_s, 0), ini.readInteger(kWindow, u"top"_s, 0),
                     ini.readInteger(kWindow, u"width"_s, 0),
                     ini.readInteger(kWindow, u"height"_s, 0));
    if (kept.width() > 0 && kept.height() > 0) {
        // No screen contains the centre when, say, the monitor it was on is gone; the primary
        // screen takes over.
        QScreen* screen = QGuiApplication::screenAt(kept.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        // On an area of 1920 by 1040, a kept 3000 by 100 becomes 1920 by 200. The qMin keeps the
        // lower bound from exceeding the upper on an area smaller than kSmallest.
        const QSize size(qBound(qMin(kSmallest, area.width()), kept.width(), area.width()),
                         qBound(qMin(kSmallest, area.height()), kept.height(), area.height()));
        // right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 a window 800
        // wide can start at 1120 at most. The size must be bounded first, or these limits could
        // cross.
        const QPoint at(qBound(area.left(), kept.x(), area.right() + 1 - size.width()),
                        qBound(area.top(), kept.y(), area.bottom() + 1 - size.height()));
        // Set before maximizing, so that the window has this geometry to return to.
        window->setGeometry(QRect(at, size));
        if (ini.readInteger(kWindow, u"maximized"_s, 0) == 1)
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
    }

    for (int i = 0; i < kWorkListCount; ++i) {
        const auto list = WorkList(i);
        const QString name = section(lists, list);
        lists->grid(list)->setColumnWidths(parseWidths(ini.readString(name, u"widths"_s)));
        if (list == wlUserData || list == wlCalled) {
            // Both keys are needed; with one missing, the list keeps the sort state it already
            // has.
            if (ini.hasKey(name, u"sort"_s) && ini.hasKey(name, u"direction"_s))
                lists->setSortState(list, SortState{ini.readString(name, u"sort"_s),
                                                    ini.readString(name, u"direction"_s)});
        }
    }
}

bool save(const QString& path, const QWidget* window, const WorkListTabs* lists,
          bool keepGeometry) {
    IniFile ini(path);
    // Without keepGeometry the window's keys are not written, while widths and sort orders still
    // are.
    if (keepGeometry) {
        const bool maximized = window->isMaximized();
        // The geometry of a maximized window is that of the screen, so the one it returns to is
        // stored instead.
        const QRect g = maximized ? window->normalGeometry() : window->geometry();
        ini.writeInteger(kWindow, u"left"_s, g.x());
        ini.writeInteger(kWindow, u"top"_s, g.y());
        ini.writeInteger(kWindow, u"width"_s, g.width());
        ini.writeInteger(kWindow, u"height"_s, g.height());
        ini.writeInteger(kWindow, u"maximized"_s, maximized ? 1 : 0);
    }
    for (int i = 0; i < kWorkListCount; ++i) {
        const auto list = WorkList(i);
        const QString name = section(lists, list);
        ini.writeString(name, u"widths"_s, joinWidths(lists->grid(list)->columnWidths()));
        if (list == wlUserData || list == wlCalled) {
            const SortState sort = lists->sortState(list);
            ini.writeString(name, u"sort"_s, sort.column);
            ini.writeString(name, u"direction"_s, sort.direction);
        }
    }
    return ini.save();
}

// A panel with no entry yet counts as shown.
bool panelShown(const QString& path, const QString& panel) {
    return IniFile(path).readInteger(panel, u"shown"_s, 1) != 0;
}

bool keepPanelShown(const QString& path, const QString& panel, bool shown) {
    IniFile ini(path);
    ini.writeInteger(panel, u"shown"_s, shown ? 1 : 0);
    return ini.save();
}

} // namespace layoutmemory
