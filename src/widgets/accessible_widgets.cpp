// SPDX-License-Identifier: MIT
#include "widgets/accessible_widgets.h"

#include "widgets/link_label.h"
#include "widgets/picture_label.h"
#include "widgets/shapes.h"

#include <QAccessibleWidget>
#include <QTimer>

#include <functional>

namespace quay {

namespace {

// A widget that does one thing when pressed; assistive technology presses it by its action.
class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget *widget, QAccessible::Role role, std::function<void()> press)
        : QAccessibleWidget(widget, role), press_(std::move(press)) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override {
        // Queued: what the press opens may be a modal dialog, and the caller (a screen reader
        // over the bus) must have its answer before that dialog's event loop runs.
        if (actionName == pressAction() && widget()->isEnabled())
            QTimer::singleShot(0, widget(), press_);
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    std::function<void()> press_;
};

QAccessibleInterface *accessibleWidget(const QString &, QObject *object) {
    if (auto *picture = qobject_cast<PictureLabel *>(object))
        return new PressableAccessible(picture, QAccessible::Graphic,
                                       [picture] { emit picture->activated(); });
    if (auto *link = qobject_cast<LinkLabel *>(object))
        return new PressableAccessible(link, QAccessible::Link, [link] { emit link->activated(); });
    if (auto *lamp = qobject_cast<StatusLamp *>(object))
        return new QAccessibleWidget(lamp, QAccessible::StatusBar);
    return nullptr;
}

} // namespace

void installAccessibleWidgets() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleWidget);
        return true;
    }();
    (void)installed;
}

} // namespace quay
