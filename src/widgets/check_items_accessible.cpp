// SPDX-License-Identifier: MIT
#include "widgets/check_items_accessible.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace quay {

namespace {

constexpr char kExposed[] = "quayExposesCheckItems";

bool isExposed(const QObject *object) { return object && object->property(kExposed).toBool(); }

QMenu *exposingMenuOf(const QAction *action) {
    for (QObject *owner : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(owner); isExposed(menu))
            return menu;
    }
    return nullptr;
}

// A caption as it is read: "&&" is an ampersand, and "&" before a letter only marks its access key.
QString withoutAccessKeyMark(const QString &caption) {
    QString name;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        name += caption[i];
    }
    return name;
}

// An item of an exposed menu, as Qt's own menu item is but for the role and the states of an
// option.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QMenu *menu, QAction *action) : menu_(menu), action_(action) {
        QObject::connect(action, &QAction::toggled, action, [action] {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(action, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    bool isValid() const override { return menu_ && action_; }
    QObject *object() const override { return action_; }
    QWindow *window() const override {
        if (!menu_)
            return nullptr;
        if (QWindow *own = menu_->windowHandle())
            return own;
        const QWidget *nativeParent = menu_->nativeParentWidget();
        return nativeParent ? nativeParent->windowHandle() : nullptr;
    }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(menu_); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return withoutAccessKeyMark(action_->text());
        if (kind == QAccessible::Accelerator)
            return (action_->shortcut().isEmpty() ? QKeySequence::mnemonic(action_->text())
                                                  : action_->shortcut())
                .toString(QKeySequence::NativeText);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        return menu_->actionGeometry(action_).translated(menu_->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override {
        if (action_->isSeparator())
            return QAccessible::Separator;
        return action_->isCheckable() ? QAccessible::CheckBox : QAccessible::MenuItem;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invisible = true;
            state.disabled = true;
            return state;
        }
        state.invisible = !menu_->isVisible() || !action_->isVisible();
        state.focused = menu_->activeAction() == action_;
        state.disabled = action_->isSeparator() || !action_->isEnabled();
        state.checkable = action_->isCheckable();
        state.checked = action_->isChecked();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (action_->isSeparator())
            return {};
        if (action_->isCheckable())
            return {toggleAction(), pressAction()};
        return {pressAction()};
    }

    void doAction(const QString &name) override {
        if (!action_->isEnabled() || !actionNames().contains(name))
            return;
        // Queued: what the item does may open a modal window, and the caller (a screen reader
        // over the bus) must have its answer before that window's event loop runs.
        QTimer::singleShot(0, action_, [action = action_] { action->trigger(); });
    }

    QStringList keyBindingsForAction(const QString &) const override {
        if (action_->shortcut().isEmpty())
            return {};
        return {action_->shortcut().toString(QKeySequence::NativeText)};
    }

private:
    QPointer<QMenu> menu_;
    QPointer<QAction> action_;
};

// An exposed menu, as Qt's own menu is; its items are those above, whatever their role.
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu *menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

    int childCount() const override { return static_cast<int>(menu()->actions().size()); }

    QAccessibleInterface *child(int index) const override {
        const QList<QAction *> actions = menu()->actions();
        if (index < 0 || index >= actions.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(actions[index]);
    }

    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child)
            return -1;
        return static_cast<int>(menu()->actions().indexOf(qobject_cast<QAction *>(child->object())));
    }

    QAccessibleInterface *childAt(int x, int y) const override {
        QAction *action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        if (!action || action->isSeparator())
            return nullptr;
        return QAccessible::queryAccessibleInterface(action);
    }

    QString text(QAccessible::Text kind) const override {
        const QString text = QAccessibleWidget::text(kind);
        return text.isEmpty() && kind == QAccessible::Name ? menu()->windowTitle() : text;
    }

    // The item of the menu bar (or of another menu) that opens this menu.
    QAccessibleInterface *parent() const override {
        QAction *opener = menu()->menuAction();
        for (QObject *holder : opener->associatedObjects()) {
            if (!qobject_cast<QMenuBar *>(holder) && !qobject_cast<QMenu *>(holder))
                continue;
            const qsizetype index = static_cast<QWidget *>(holder)->actions().indexOf(opener);
            QAccessibleInterface *holderAccessible = QAccessible::queryAccessibleInterface(holder);
            if (index >= 0 && holderAccessible)
                return holderAccessible->child(static_cast<int>(index));
        }
        return QAccessibleWidget::parent();
    }

private:
    QMenu *menu() const { return static_cast<QMenu *>(widget()); }
};

QAccessibleInterface *checkItemsAccessible(const QString &, QObject *object) {
    if (auto *menu = qobject_cast<QMenu *>(object); isExposed(menu))
        return new MenuAccessible(menu);
    if (auto *action = qobject_cast<QAction *>(object)) {
        if (QMenu *menu = exposingMenuOf(action))
            return new MenuItemAccessible(menu, action);
    }
    return nullptr;
}

} // namespace

void exposeCheckItems(QMenu *menu) {
    static const bool installed = [] {
        QAccessible::installFactory(checkItemsAccessible);
        return true;
    }();
    (void)installed;
    menu->setProperty(kExposed, true);
}

} // namespace quay
