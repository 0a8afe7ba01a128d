// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>

namespace quay::test {

// Where a control of a fixed layout sits, with its caption and tool tip.
struct Place {
    const char *name;
    QRect geometry; // relative to the control's parent
    const char *caption;
    const char *toolTip;
};

// Checks every control of the table inside window.
inline void expectPlaces(const QWidget &window, std::initializer_list<Place> places) {
    for (const Place &place : places) {
        SCOPED_TRACE(place.name);
        auto *widget = window.findChild<QWidget *>(QString::fromLatin1(place.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), place.geometry);
        EXPECT_EQ(widget->toolTip(), QString::fromLatin1(place.toolTip));
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            EXPECT_EQ(button->text(), QString::fromLatin1(place.caption));
        }
    }
}

} // namespace quay::test
