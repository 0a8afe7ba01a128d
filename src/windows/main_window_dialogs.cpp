// SPDX-License-Identifier: MIT
// The main window's commands that open dialogs: Save..., Save Raw Data..., Socket Information,
// About, Donate.
#include "windows/main_window.h"

#include "platform/open_address.h"
#include "platform/save_as_dialog.h"
#include "windows/about_dialog.h"
#include "windows/socket_information_dialog.h"
#include "windows/trap.h"

#include "build_settings.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace quay {

void MainWindow::addFileSaveItem() {
    // The item's dialog lives as long as the window and rests in its reset settings between uses;
    // a new one starts in them.
    saveDialog = new SaveAsDialog(this);
    saveDialog->setObjectName(QStringLiteral("CommonDialog1"));

    saveAction =
        fileMenu->addAction(QStringLiteral("&Save..."), this, [this] { saveWithDialog(); });
    saveAction->setObjectName(QStringLiteral("mnuFileSave"));
    saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveRawAction = fileMenu->addAction(QStringLiteral("Save &Raw Data..."), this,
                                        [this] { saveRawData(); });
    saveRawAction->setObjectName(QStringLiteral("mnuFileSaveRaw"));
}

void MainWindow::addSocketInformationItem() {
    // The keyboard's way to what a double-click on the header band's picture shows. Its access
    // letter is free in the View menu; the Keys menu's shortcuts keep theirs.
    viewMenu->addSeparator()->setObjectName(QStringLiteral("mnuViewSeperator1"));
    socketInformationAction = viewMenu->addAction(QStringLiteral("Socket &Information..."), this,
                                                  [this] { showSocketInformation(); });
    socketInformationAction->setObjectName(QStringLiteral("mnuViewSocketInformation"));
}

void MainWindow::buildHelpMenu() {
    helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("mnuHelp"));
    donateAction =
        helpMenu->addAction(QStringLiteral("&Donate"), this, [this] { openDonatePage(); });
    donateAction->setObjectName(QStringLiteral("mnuHelpDonate"));
    aboutAction =
        helpMenu->addAction(variant_.aboutCaption, this, [this] { showAbout(); });
    aboutAction->setObjectName(QStringLiteral("mnuHelpAbout"));
    aboutAction->setShortcut(QKeySequence(Qt::Key_F1));
}

void MainWindow::showSocketInformation() {
    SocketInformationDialog dialog(socket(), this);
    dialog.exec();
}

void MainWindow::showAbout() {
    AboutDialog box(variant_.title, variant_.product, variant_.aboutSize, this);
    box.exec();
}

void MainWindow::openDonatePage() {
    trap(this, "mnuHelpDonate_Click",
         [] { openWebAddress(QString::fromLatin1(settings::kDonatePage)); });
}

} // namespace quay
