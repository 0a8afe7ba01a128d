// SPDX-License-Identifier: MIT
// A small screen reader for the tests and the benchmark: a separate process on the session bus
// given in its environment that does what a screen reader does on the accessibility bus. It
// brings up the bus (the at-spi bus launcher, started by D-Bus), turns accessibility on, registers
// listeners for text changes, caret moves and focus with the registry, and answers each text
// change as a reader does: it asks the application back for the text's length and the line at
// the caret. Every event goes to standard output as one line, with the milliseconds since the
// start:
//   ready                                   the listeners are registered
//   text-changed <insert|delete> <position> <length> <ms>
//   read <characters> <line length> <ms>    the answers to the questions asked back
//   focus <name> <ms>                        an object took the focus
//   failed <what>                            a call back went wrong
// It also reads on request, as a user moves the reader's review, the text that changed last.
// Commands on standard input, one a line, and what each writes:
//   word <offset>         word <start> <end> <text>          the word at offset
//   attributes <offset>   attributes <start> <end> <name=value;...>   the run of attributes there
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

namespace {

const QString kBusService = QStringLiteral("org.a11y.Bus");
const QString kBusPath = QStringLiteral("/org/a11y/bus");
const QString kTextInterface = QStringLiteral("org.a11y.atspi.Text");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr unsigned kWordStart = 1; // ATSPI_TEXT_BOUNDARY_WORD_START
constexpr unsigned kLineStart = 5; // ATSPI_TEXT_BOUNDARY_LINE_START

class ScreenReader : public QObject {
    Q_OBJECT

public:
    explicit ScreenReader(QDBusConnection bus) : bus_(std::move(bus)), input_(STDIN_FILENO, QSocketNotifier::Read) {
        clock_.start();
        connect(&input_, &QSocketNotifier::activated, this, [this] { readCommands(); });
    }

    bool start() {
        for (const char *event : {"object:text-changed", "object:text-caret-moved", "focus:",
                                  "object:state-changed:focused"}) {
            const QDBusMessage reply = bus_.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"))
                                                     << QString::fromLatin1(event));
            if (reply.type() == QDBusMessage::ErrorMessage) {
                say("failed RegisterEvent " + reply.errorMessage().toStdString());
                return false;
            }
        }
        const QString object = QStringLiteral("org.a11y.atspi.Event.Object");
        return bus_.connect(QString(), QString(), object, QStringLiteral("TextChanged"), this,
                            SLOT(textChanged(QDBusMessage)))
            && bus_.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"),
                            QStringLiteral("Focus"), this, SLOT(focused(QDBusMessage)));
    }

    void say(const std::string &line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

private slots:
    void textChanged(const QDBusMessage &event) {
        const QList<QVariant> args = event.arguments();
        if (args.size() < 3)
            return;
        say("text-changed " + args[0].toString().toStdString() + ' ' + std::to_string(args[1].toInt())
            + ' ' + std::to_string(args[2].toInt()) + ' ' + std::to_string(clock_.elapsed()));
        textService_ = event.service();
        textPath_ = event.path();
        readBack(event.service(), event.path());
    }

    void focused(const QDBusMessage &event) {
        const QDBusMessage reply = bus_.call(
            QDBusMessage::createMethodCall(event.service(), event.path(), kProperties, QStringLiteral("Get"))
            << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name"));
        const QString name = reply.arguments().value(0).value<QDBusVariant>().variant().toString();
        say("focus " + (name.isEmpty() ? std::string("-") : name.toStdString()) + ' '
            + std::to_string(clock_.elapsed()));
    }

private:
    void readCommands() {
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        commands_.append(buffer, static_cast<qsizetype>(got));
        for (qsizetype end; (end = commands_.indexOf('\n')) >= 0;) {
            const QList<QByteArray> words = commands_.left(end).split(' ');
            commands_.remove(0, end + 1);
            if (words.size() == 2)
                command(words[0], words[1].toInt());
        }
    }

    void command(const QByteArray &name, int offset) {
        const bool word = name == "word";
        const QDBusMessage reply = bus_.call(
            QDBusMessage::createMethodCall(textService_, textPath_, kTextInterface,
                                           word ? QStringLiteral("GetTextAtOffset")
                                                : QStringLiteral("GetAttributeRun"))
            << offset << (word ? QVariant(kWordStart) : QVariant(false)));
        const QList<QVariant> args = reply.arguments();
        if (reply.type() != QDBusMessage::ReplyMessage || args.size() < 3) {
            say("failed " + name.toStdString() + ' ' + reply.errorMessage().toStdString());
            return;
        }
        std::string value;
        if (word) {
            value = args[0].toString().toStdString();
        } else {
            QMap<QString, QString> attributes;
            args[0].value<QDBusArgument>() >> attributes;
            for (auto i = attributes.cbegin(); i != attributes.cend(); ++i)
                value += i.key().toStdString() + '=' + i.value().toStdString() + ';';
        }
        const int start = args[1].toInt(), end = args[2].toInt();
        say(name.toStdString() + ' ' + std::to_string(start) + ' ' + std::to_string(end) + ' ' + value);
    }

    // What a reader asks after a change: how long the text is and what the caret's line says.
    void readBack(const QString &service, const QString &path) {
        auto property = [&](const char *name) {
            const QDBusMessage reply = bus_.call(
                QDBusMessage::createMethodCall(service, path, kProperties, QStringLiteral("Get"))
                << kTextInterface << QString::fromLatin1(name));
            return reply.type() == QDBusMessage::ReplyMessage
                ? reply.arguments().value(0).value<QDBusVariant>().variant().toInt()
                : -1;
        };
        const int count = property("CharacterCount");
        const int caret = property("CaretOffset");
        if (count < 0 || caret < 0) {
            say("failed Text properties");
            return;
        }
        const QDBusMessage line = bus_.call(
            QDBusMessage::createMethodCall(service, path, kTextInterface, QStringLiteral("GetTextAtOffset"))
            << caret << kLineStart);
        if (line.type() != QDBusMessage::ReplyMessage) {
            say("failed GetTextAtOffset " + line.errorMessage().toStdString());
            return;
        }
        say("read " + std::to_string(count) + ' '
            + std::to_string(line.arguments().value(0).toString().size()) + ' '
            + std::to_string(clock_.elapsed()));
    }

    QDBusConnection bus_;
    QSocketNotifier input_;
    QByteArray commands_;
    QString textService_, textPath_; // the text that changed last
    QElapsedTimer clock_;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        std::printf("failed no session bus\n");
        return 1;
    }
    // Asking for the address starts the accessibility bus.
    const QDBusReply<QString> address = session.call(
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetAddress")));
    if (!address.isValid()) {
        std::printf("failed GetAddress %s\n", address.error().message().toLocal8Bit().constData());
        return 1;
    }
    // What a screen reader sets when it starts: applications then offer their accessibility.
    for (const char *property : {"IsEnabled", "ScreenReaderEnabled"}) {
        session.call(QDBusMessage::createMethodCall(kBusService, kBusPath, kProperties, QStringLiteral("Set"))
                     << QStringLiteral("org.a11y.Status") << QString::fromLatin1(property)
                     << QVariant::fromValue(QDBusVariant(true)));
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("a11y"));
    if (!bus.isConnected()) {
        std::printf("failed cannot reach the accessibility bus\n");
        return 1;
    }
    ScreenReader reader(bus);
    if (!reader.start())
        return 1;
    reader.say("ready");
    return app.exec();
}

#include "screen_reader.moc"
