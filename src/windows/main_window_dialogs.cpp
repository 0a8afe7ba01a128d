// The main window's commands that open dialogs: Save..., Socket Information, About, Donate.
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
    CommonDialog1 = new SaveAsDialog(this);
    CommonDialog1->setObjectName(QStringLiteral("CommonDialog1"));

    mnuFileSave =
        mnuFile->addAction(QStringLiteral("&Save..."), this, [this] { mnuFileSave_Click(); });
    mnuFileSave->setObjectName(QStringLiteral("mnuFileSave"));
}

void MainWindow::buildHelpMenu() {
    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpDonate =
        mnuHelp->addAction(QStringLiteral("&Donate"), this, [this] { mnuHelpDonate_Click(); });
    mnuHelpDonate->setObjectName(QStringLiteral("mnuHelpDonate"));
    mnuHelpAbout =
        mnuHelp->addAction(variant_.aboutCaption, this, [this] { mnuHelpAbout_Click(); });
    mnuHelpAbout->setObjectName(QStringLiteral("mnuHelpAbout"));
}

void MainWindow::imgSocketInformation_DblClick() {
    SocketInformationDialog dialog(socket(), this);
    dialog.exec();
}

void MainWindow::mnuHelpAbout_Click() {
    AboutDialog box(variant_.title, variant_.product, variant_.aboutSize, this);
    box.exec();
}

void MainWindow::mnuHelpDonate_Click() {
    Trap(this, "mnuHelpDonate_Click",
         [] { OpenWebAddress(QString::fromLatin1(settings::kDonatePage)); });
}

} // namespace quay
