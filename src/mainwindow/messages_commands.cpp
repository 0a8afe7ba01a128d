// SPDX-License-Identifier: MIT
#include "mainwindow/messages_commands.h"

#include "dialogs/message_box.h"
#include "mainwindow/automatic_replies.h"
#include "mainwindow/automatic_replies_dialog.h"
#include "mainwindow/line_ending_menu.h"
#include "mainwindow/main_window.h"
#include "mainwindow/manage_messages_dialog.h"
#include "mainwindow/message_dialog.h"
#include "mainwindow/messages_store.h"
#include "mainwindow/repeated_send_command.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace quay {

namespace {

const QString kFileFilter = QStringLiteral("Messages (*.json);;All files (*)");

} // namespace

MessagesCommands::MessagesCommands(const Parts &parts, Conversation &conversation,
                                   SocketControl &socket, MainWindow &window, QString title)
    : window_(window), sendLine_(parts.sendLine), title_(std::move(title)) {
    store_ = new MessagesStore(title_, window);
    replies_ = std::make_unique<AutomaticReplies>(conversation, socket, window);
    lineEnding_ = new LineEndingMenu(parts.keysMenu, parts.secondButton, window,
                                     [this](EnterLineEnding ending) {
                                         MessagesBook book = store_->book();
                                         book.lineEnding = ending;
                                         store_->setBook(std::move(book));
                                     });
    addFileItems(parts.fileMenu);
    buildMenu(parts.menuBar);
    connect(store_, &MessagesStore::changed, this, [this] { showBook(); });
    store_->load();
}

MessagesCommands::~MessagesCommands() = default;

void MessagesCommands::connectionStarted() { replies_->connectionStarted(); }

void MessagesCommands::buildMenu(QMenuBar &menuBar) {
    menu_ = menuBar.addMenu(QStringLiteral("&Messages"));
    menu_->setObjectName(QStringLiteral("mnuMessages"));
    menu_->addAction(QStringLiteral("Add &Send Line as Message..."), this,
                     [this] { addSendLineAsMessage(); })
        ->setObjectName(QStringLiteral("mnuMessagesAdd"));
    menu_->addAction(QStringLiteral("&Manage Messages..."), this, [this] { manageMessages(); })
        ->setObjectName(QStringLiteral("mnuMessagesManage"));
    menu_->addAction(QStringLiteral("&Automatic Replies..."), this, [this] { editAutomaticReplies(); })
        ->setObjectName(QStringLiteral("mnuMessagesAutomaticReplies"));
    menu_->addAction(QStringLiteral("Send a Message &Repeatedly..."), this, [this] { repeatMessage(); })
        ->setObjectName(QStringLiteral("mnuMessagesRepeat"));
    messagesSeparator_ = menu_->addSeparator();
    messagesSeparator_->setObjectName(QStringLiteral("mnuMessagesSeperator0"));
    messagesSeparator_->setVisible(false);
}

void MessagesCommands::addFileItems(QMenu &fileMenu) {
    QAction *before = nullptr;
    for (QAction *action : fileMenu.actions()) {
        if (action->isSeparator())
            before = action;
    }
    auto *importItem = new QAction(QStringLiteral("&Import Messages..."), &fileMenu);
    importItem->setObjectName(QStringLiteral("mnuFileImportMessages"));
    connect(importItem, &QAction::triggered, this, [this] { importMessages(); });
    auto *exportItem = new QAction(QStringLiteral("Export &Messages..."), &fileMenu);
    exportItem->setObjectName(QStringLiteral("mnuFileExportMessages"));
    connect(exportItem, &QAction::triggered, this, [this] { exportMessages(); });
    fileMenu.insertActions(before, {importItem, exportItem});
}

// The menu's message items, the rules and the line ending, as the book has them now.
void MessagesCommands::showBook() {
    const MessagesBook &book = store_->book();
    qDeleteAll(messageItems_);
    messageItems_.clear();
    for (std::size_t row = 0; row < book.messages.size(); ++row) {
        const SavedMessage &message = book.messages[row];
        QString caption = message.name;
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto *item = new QAction(caption, menu_);
        item->setObjectName(QStringLiteral("mnuMessagesItem(%1)").arg(row));
        if (message.shortcut != 0)
            item->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(message.shortcut)));
        item->setShortcutContext(Qt::WindowShortcut);
        connect(item, &QAction::triggered, this,
                [this, text = message.text] { window_.sendTaggedText(text); });
        menu_->addAction(item);
        messageItems_ << item;
    }
    messagesSeparator_->setVisible(!messageItems_.isEmpty());
    replies_->setRules(book.replies, book.repliesOn);
    lineEnding_->show(book.lineEnding);
}

void MessagesCommands::addSendLineAsMessage() {
    MessagesBook book = store_->book();
    const auto taken = shortcutsTaken(book.messages);
    const auto free = std::find(taken.begin() + 1, taken.end(), false);
    SavedMessage message{{}, sendLine_.currentText(),
                         free == taken.end() ? 0 : static_cast<int>(free - taken.begin())};
    MessageDialog dialog(message, taken, QStringLiteral("Add Send Line as Message"), &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    book.messages.push_back(dialog.message());
    store_->setBook(std::move(book));
}

void MessagesCommands::manageMessages() {
    ManageMessagesDialog dialog(store_->book().messages, &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    MessagesBook book = store_->book();
    book.messages = dialog.messages();
    store_->setBook(std::move(book));
}

void MessagesCommands::repeatMessage() {
    const std::vector<SavedMessage> &messages = store_->book().messages;
    if (messages.empty()) {
        showMessage(&window_, QStringLiteral("There is no saved message to repeat. Messages > Add "
                                             "Send Line as Message... keeps one."),
                    title_, QMessageBox::Information);
        return;
    }
    QStringList names;
    for (const SavedMessage &message : messages)
        names << message.name;
    QInputDialog ask(&window_);
    ask.setObjectName(QStringLiteral("frmRepeatMessage"));
    ask.setWindowTitle(QStringLiteral("Send a Message Repeatedly"));
    ask.setLabelText(QStringLiteral("&Message:"));
    ask.setComboBoxItems(names);
    ask.setComboBoxEditable(false);
    if (ask.exec() != QDialog::Accepted)
        return;
    // By its place: two messages may share a name.
    const auto *list = ask.findChild<QComboBox *>();
    const int row = list ? list->currentIndex() : -1;
    if (row < 0 || row >= static_cast<int>(messages.size()))
        return;
    const QString text = messages[static_cast<std::size_t>(row)].text;
    if (window_.refusesWideCharacters(text, QStringLiteral("The message")))
        return;
    window_.repeatedSend().askAndStart(text, [bytes = text.toLatin1().toStdString()] { return bytes; });
}

void MessagesCommands::editAutomaticReplies() {
    AutomaticRepliesDialog dialog(store_->book().replies, store_->book().repliesOn, &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    MessagesBook book = store_->book();
    book.replies = dialog.rules();
    book.repliesOn = dialog.repliesOn();
    store_->setBook(std::move(book));
}

void MessagesCommands::importMessages() {
    const QString path = QFileDialog::getOpenFileName(&window_, QStringLiteral("Import Messages"),
                                                      QDir::currentPath(), kFileFilter, nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        store_->importFrom(path);
}

void MessagesCommands::exportMessages() {
    const QString path = QFileDialog::getSaveFileName(
        &window_, QStringLiteral("Export Messages"),
        QDir::current().filePath(QStringLiteral("messages.json")), kFileFilter, nullptr,
        QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        store_->exportTo(path);
}

} // namespace quay
