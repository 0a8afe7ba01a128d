// SPDX-License-Identifier: MIT
// The Keys menu says what it sends: every item's tag, appended to an empty send line, expands to
// the bytes its caption names.
#include "core/tags.h"
#include "server/server_window.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

// The bytes a caption names: a caption that starts with a number ("13 - Carriage Return",
// "24 - Terminal Type") names that byte; the captions without one name the keys' own bytes.
std::optional<std::string> bytesNamedBy(const QString &caption) {
    static const std::map<QString, std::string> named = {
        {"Escape", "\x1b"},  {"CR", "\r"},          {"LF", "\n"},           {"CRLF", "\r\n"},
        {"&Up", "\x1b[A"},   {"&Down", "\x1b[B"},   {"&Right", "\x1b[C"},   {"&Left", "\x1b[D"},
    };
    if (const auto found = named.find(caption); found != named.end())
        return found->second;
    bool isNumber = false;
    const int number = caption.section(QStringLiteral(" - "), 0, 0).toInt(&isNumber);
    if (!isNumber || number < 0 || number > 255)
        return std::nullopt;
    return std::string(1, static_cast<char>(number));
}

TEST(KeysMenuTest, EveryItemsTagSendsTheBytesItsCaptionNames) {
    quay::ServerWindow window(0, QHostAddress::LocalHost);
    auto *sendLine = window.findChild<QComboBox *>(QStringLiteral("cmbSend"));
    ASSERT_NE(sendLine, nullptr);
    // The four items atop the Keys menu, and its three submenus.
    for (const char *menuName : {"mnuKeys", "mnuKeysArrow", "mnuKeysChr", "mnuKeysIac"}) {
        SCOPED_TRACE(menuName);
        auto *menu = window.findChild<QMenu *>(QLatin1String(menuName));
        ASSERT_NE(menu, nullptr);
        int items = 0;
        for (QAction *item : menu->actions()) {
            // Items that open a dialog (Send Repeatedly..., Send Pace...) append no tag.
            if (item->isSeparator() || item->menu() || item->text().endsWith(u"..."))
                continue;
            ++items;
            SCOPED_TRACE(item->text().toStdString());
            const std::optional<std::string> named = bytesNamedBy(item->text());
            ASSERT_TRUE(named.has_value()) << "a caption that names no bytes";
            sendLine->setEditText(QString());
            item->trigger();
            const std::string tag = sendLine->currentText().toStdString();
            EXPECT_FALSE(tag.empty());
            EXPECT_EQ(quay::expandSpecialChars(tag), *named) << tag;
        }
        EXPECT_GT(items, 0);
    }
}

} // namespace
