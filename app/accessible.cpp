#include "app/accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTabBar>

using namespace Qt::StringLiterals;

void showValue(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleDescription(text);
}

namespace {

// A combo box: its label as its name, the chosen item as its value, its list as its one
// child, and the actions that open the list.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        const QComboBox* c = combo();
        switch (t) {
        case QAccessible::Name:
            if (!c->accessibleName().isEmpty())
                return c->accessibleName();
            break;
        case QAccessible::Value:
            return c->currentText();
        default:
            break;
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == combo()->view() ? 0 : -1;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view()->isVisible();
        s.editable = combo()->isEditable();
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction())
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(object()); }
};

// A tab of a tab bar. Qt's own reports the current tab as focused wherever the keyboard
// is, so that a screen reader hears two controls with the focus; this one is focused only
// while its bar has the keyboard, and selected while it is the current tab.
class TabOfBar : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabOfBar(QTabBar* bar, int index)
        : m_bar(bar)
        , m_index(index) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_bar.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            QString name = m_bar->accessibleTabName(m_index);
            if (name.isEmpty())
                name = m_bar->tabText(m_index).remove(u'&');
            return name;
        }
        case QAccessible::Description:
            return m_bar->tabToolTip(m_index);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid() || !m_bar->isVisible())
            return {};
        const QRect r = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.selected = m_index == m_bar->currentIndex();
        s.focused = s.selected && m_bar->hasFocus();
        s.disabled = !m_bar->isTabEnabled(m_index) || !m_bar->isEnabled();
        s.invisible = !m_bar->isTabVisible(m_index) || !m_bar->isVisible();
        s.offscreen = s.invisible;
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid())
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

// A widget that hands the keyboard on to another (a tab widget to its bar): the one that
// gets it has the focus, not both.
class HandsFocusOn : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->focusProxy())
            s.focused = false;
        return s;
    }
};

// A tab bar whose tabs are TabOfBar; made once per tab and kept until the bar goes.
class TabBarOfTabs : public QAccessibleWidget {
public:
    explicit TabBarOfTabs(QTabBar* bar)
        : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~TabBarOfTabs() override {
        for (QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Named by its current tab, as Qt names it.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && bar()->accessibleName().isEmpty() &&
            bar()->currentIndex() >= 0)
            return child(bar()->currentIndex())->text(t);
        return QAccessibleWidget::text(t);
    }
    // With the keyboard on the bar the current tab has the focus, not the bar as well.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (bar()->currentIndex() >= 0)
            s.focused = false;
        return s;
    }

    int childCount() const override { return bar()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= bar()->count())
            return nullptr;
        auto it = m_tabs.constFind(index);
        if (it == m_tabs.cend())
            it = m_tabs.insert(
                index, QAccessible::registerAccessibleInterface(new TabOfBar(bar(), index)));
        return QAccessible::accessibleInterface(*it);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it) {
            if (QAccessible::accessibleInterface(*it) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const int index = bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }

private:
    QTabBar* bar() const { return static_cast<QTabBar*>(object()); }
    mutable QHash<int, QAccessible::Id> m_tabs;
};

QAccessibleInterface* accessibleFactory(const QString& key, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    // Asked once per class of the object, most derived first: answer at the first.
    const QVariant role = w->property(kAccessibleRole);
    if (role.isValid() && key == QLatin1String(object->metaObject()->className()))
        return new QAccessibleWidget(w, QAccessible::Role(role.toInt()));
    if (key == QLatin1String("QTabWidget"))
        return new HandsFocusOn(w);
    if (key == QLatin1String("QTabBar"))
        if (auto* bar = qobject_cast<QTabBar*>(w))
            return new TabBarOfTabs(bar);
    if (key == QLatin1String("QComboBox"))
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return new NamedComboBox(combo);
    return nullptr;
}

} // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(accessibleFactory);
}

void announce(QWidget* from, const QString& words) {
    QWidget* window = from ? from->window() : nullptr;
    if (!window || words.isEmpty() || !window->isVisible())
        return;
    // One notification per announcement, with its words from the start: two changes in
    // one moment (the server's light and the phone's) must not leave the first object
    // saying the second's words before a screen reader has read them. The last few stay,
    // so a reader that asks a little late still finds what it was told of.
    static const QString kName = u"orbAnnouncement"_s;
    constexpr int kKept = 8;
    QList<QWidget*> earlier = window->findChildren<QWidget*>(kName, Qt::FindDirectChildrenOnly);
    while (earlier.size() >= kKept)
        delete earlier.takeFirst();
    auto* notice = new QWidget(window);
    notice->setObjectName(kName);
    notice->setProperty(kAccessibleRole, int(QAccessible::Notification));
    notice->setAccessibleName(words);
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setFocusPolicy(Qt::NoFocus);
    notice->setGeometry(0, 0, 1, 1);
    notice->show();
    // What a screen reader hears: the showing of the notification. Qt's own event of the
    // show never reached the accessibility bus for a child shown in a shown window
    // (tests/e2e/a11y_e2e.py listens for it), so it is sent here.
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
