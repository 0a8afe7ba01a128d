// SPDX-License-Identifier: MIT
#include "mainwindow/line_ending_menu.h"

#include "mainwindow/main_window.h"
#include "widgets/check_items_accessible.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPushButton>

namespace quay {

namespace {

struct EndingFace {
    EnterLineEnding ending;
    const char *item;
    const char *name;
    const char *button;
    const char *toolTip;
};

// In the order of EnterLineEnding.
constexpr std::array<EndingFace, 4> kFaces = {{
    {EnterLineEnding::CrLf, "CR LF", "mnuKeysLineEndingCrLf", "Send + CRLF",
     "Send text with carriage return and line feed."},
    {EnterLineEnding::Lf, "LF", "mnuKeysLineEndingLf", "Send + LF", "Send text with line feed."},
    {EnterLineEnding::Cr, "CR", "mnuKeysLineEndingCr", "Send + CR",
     "Send text with carriage return."},
    // Nothing is added: the button says so rather than pretend to add something.
    {EnterLineEnding::None, "None", "mnuKeysLineEndingNone", "Send + None",
     "Send text with no line ending added (Keys > Line Ending)."},
}};

} // namespace

LineEndingMenu::LineEndingMenu(QMenu &keysMenu, QPushButton &secondButton, MainWindow &window,
                               std::function<void(EnterLineEnding)> chosen)
    : QObject(&window), button_(secondButton), window_(window) {
    auto *menu = new QMenu(QStringLiteral("&Line Ending"), &keysMenu);
    menu->setObjectName(QStringLiteral("mnuKeysLineEnding"));
    exposeCheckItems(menu);
    keysMenu.addMenu(menu);
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    for (std::size_t i = 0; i < kFaces.size(); ++i) {
        QAction *item = menu->addAction(QString::fromLatin1(kFaces[i].item));
        item->setObjectName(QString::fromLatin1(kFaces[i].name));
        item->setCheckable(true);
        group->addAction(item);
        const EnterLineEnding ending = kFaces[i].ending;
        connect(item, &QAction::triggered, this, [chosen, ending] { chosen(ending); });
        items_[i] = item;
    }
    show(EnterLineEnding::CrLf);
}

void LineEndingMenu::show(EnterLineEnding ending) {
    const EndingFace &face = kFaces[static_cast<std::size_t>(ending)];
    items_[static_cast<std::size_t>(ending)]->setChecked(true);
    button_.setText(QString::fromLatin1(face.button));
    button_.setToolTip(QString::fromLatin1(face.toolTip));
    window_.setEnterLineEnding(lineEndingBytes(ending));
}

} // namespace quay
