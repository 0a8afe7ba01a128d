// SPDX-License-Identifier: MIT
// A small screen reader for the tests and the benchmark: a separate process on the session bus
// given in its environment that does what a screen reader does on the accessibility bus. It
// brings up the bus (the at-spi bus launcher, started by D-Bus), turns accessibility on, registers
// listeners for text changes, caret moves and focus with the registry, and answers each text
// change as a reader does: it asks the application back for the text's length and the line at
// the caret. Every event goes to standard output as one line, with the milliseconds since the
// start:
//   ready                                   the listeners are registered
//   text-changed <insert|delete> <position> <length> <ms> <name>   in the text of that name
//   carried <text>                          the text the change carried, percent-encoded Latin-1
//   read <characters> <line length> <ms>    the answers to the questions asked back
//   caret-moved <offset> <ms> <name>        the caret of the text of that name moved
//   selection-changed <start> <end> <ms> <name>   its selection changed: the one it has now,
//                                           or "none" for start and end when it has none
//   focus <name> <ms>                        an object took the focus
//   focus-description <description>          what that object's description says, if anything
//   checked <0|1> <name>                     an object was ticked (1) or cleared (0)
//   name-changed <role> <ms> <name>          an object's name changed (role with - for spaces;
//                                            only when started with --names)
//   description-changed <role> <ms> <description>   the same for its description
//   failed <what>                            a call back went wrong
// It also reads on request, as a user moves the reader's review, the text that changed last.
// Commands on standard input, one a line, and what each writes:
//   word <offset>         word <start> <end> <text>          the word at offset
//   attributes <offset>   attributes <start> <end> <name=value;...>   the run of attributes there
//   press <name>          press <action>                      does the "press" action of the
//                                                             first object of that name
//   object <name>         object <role> <state,...> <index>   the role (- for spaces), the
//                                                             states among checkable, checked,
//                                                             enabled and focused, and the index
//                                                             in its parent of the first object
//                                                             of that name
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <optional>

namespace {

const QString kBusService = QStringLiteral("org.a11y.Bus");
const QString kBusPath = QStringLiteral("/org/a11y/bus");
const QString kTextInterface = QStringLiteral("org.a11y.atspi.Text");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
constexpr unsigned kWordStart = 1; // ATSPI_TEXT_BOUNDARY_WORD_START
constexpr unsigned kLineStart = 5; // ATSPI_TEXT_BOUNDARY_LINE_START

class ScreenReader : public QObject {
    Q_OBJECT

public:
    ScreenReader(QDBusConnection bus, bool names)
        : bus_(std::move(bus)), input_(STDIN_FILENO, QSocketNotifier::Read), names_(names) {
        clock_.start();
        connect(&input_, &QSocketNotifier::activated, this, [this] { readCommands(); });
    }

    bool start() {
        QStringList events = {"object:text-changed", "object:text-caret-moved",
                              "object:text-selection-changed", "focus:",
                              "object:state-changed:focused", "object:state-changed:checked"};
        if (names_)
            events << QStringLiteral("object:property-change:accessible-name")
                   << QStringLiteral("object:property-change:accessible-description");
        for (const QString &event : events) {
            const QDBusMessage reply = bus_.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"))
                                                     << event);
            if (reply.type() == QDBusMessage::ErrorMessage) {
                say("failed RegisterEvent " + reply.errorMessage().toStdString());
                return false;
            }
        }
        const QString object = QStringLiteral("org.a11y.atspi.Event.Object");
        return bus_.connect(QString(), QString(), object, QStringLiteral("TextChanged"), this,
                            SLOT(textChanged(QDBusMessage)))
            && bus_.connect(QString(), QString(), object, QStringLiteral("TextCaretMoved"), this,
                            SLOT(caretMoved(QDBusMessage)))
            && bus_.connect(QString(), QString(), object, QStringLiteral("TextSelectionChanged"), this,
                            SLOT(selectionChanged(QDBusMessage)))
            && bus_.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"),
                            QStringLiteral("Focus"), this, SLOT(focused(QDBusMessage)))
            && bus_.connect(QString(), QString(), object, QStringLiteral("StateChanged"), this,
                            SLOT(stateChanged(QDBusMessage)))
            && (!names_
                || bus_.connect(QString(), QString(), object, QStringLiteral("PropertyChange"), this,
                                SLOT(propertyChanged(QDBusMessage))));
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
            + ' ' + std::to_string(args[2].toInt()) + ' ' + std::to_string(clock_.elapsed()) + ' '
            + nameOf({event.service(), event.path()}).toStdString());
        const QString carried = args.value(3).value<QDBusVariant>().variant().toString();
        say("carried " + carried.toLatin1().toPercentEncoding().toStdString());
        textService_ = event.service();
        textPath_ = event.path();
        readBack(event.service(), event.path());
    }

    void caretMoved(const QDBusMessage &event) {
        const QList<QVariant> args = event.arguments();
        if (args.size() < 2)
            return;
        say("caret-moved " + std::to_string(args[1].toInt()) + ' ' + std::to_string(clock_.elapsed())
            + ' ' + nameOf({event.service(), event.path()}).toStdString());
    }

    void selectionChanged(const QDBusMessage &event) {
        auto call = [&](const char *method, const QVariantList &arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                event.service(), event.path(), kTextInterface, QString::fromLatin1(method));
            message.setArguments(arguments);
            return bus_.call(message);
        };
        const QDBusMessage count = call("GetNSelections", {});
        const QDBusMessage selection = call("GetSelection", {0});
        if (count.type() != QDBusMessage::ReplyMessage || selection.type() != QDBusMessage::ReplyMessage
            || selection.arguments().size() < 2) {
            say("failed GetSelection " + selection.errorMessage().toStdString());
            return;
        }
        const std::string range = count.arguments().value(0).toInt() == 0
            ? std::string("none none")
            : std::to_string(selection.arguments()[0].toInt()) + ' '
                + std::to_string(selection.arguments()[1].toInt());
        say("selection-changed " + range + ' ' + std::to_string(clock_.elapsed()) + ' '
            + nameOf({event.service(), event.path()}).toStdString());
    }

    void focused(const QDBusMessage &event) {
        const QString name = accessibleText({event.service(), event.path()}, "Name");
        say("focus " + (name.isEmpty() ? std::string("-") : name.toStdString()) + ' '
            + std::to_string(clock_.elapsed()));
        const QString description = accessibleText({event.service(), event.path()}, "Description");
        if (!description.isEmpty())
            say("focus-description " + description.toStdString());
    }

    void stateChanged(const QDBusMessage &event) {
        const QList<QVariant> args = event.arguments();
        if (args.size() < 2 || args[0].toString() != QLatin1String("checked"))
            return;
        say("checked " + std::to_string(args[1].toInt()) + ' '
            + nameOf({event.service(), event.path()}).toStdString());
    }

    void propertyChanged(const QDBusMessage &event) {
        const QList<QVariant> args = event.arguments();
        const QString changed = args.value(0).toString();
        const bool name = changed == QLatin1String("accessible-name");
        if (args.size() < 4 || (!name && changed != QLatin1String("accessible-description")))
            return;
        // Qt 6.4 sends a reference to the object rather than its new value: ask, as a reader
        // whose cached value the event made stale does.
        const QString value = accessibleText({event.service(), event.path()}, name ? "Name" : "Description");
        const QDBusMessage role = bus_.call(QDBusMessage::createMethodCall(
            event.service(), event.path(), kAccessible, QStringLiteral("GetRoleName")));
        QString roleName = role.arguments().value(0).toString();
        roleName.replace(QLatin1Char(' '), QLatin1Char('-'));
        say((name ? "name-changed " : "description-changed ")
            + (roleName.isEmpty() ? std::string("-") : roleName.toStdString()) + ' '
            + std::to_string(clock_.elapsed()) + ' ' + value.toStdString());
    }

private:
    struct Object {
        QString service;
        QString path;
    };

    // An Accessible property that is text: "Name" or "Description".
    QString accessibleText(const Object &object, const char *name) {
        const QDBusMessage reply = bus_.call(
            QDBusMessage::createMethodCall(object.service, object.path, kProperties, QStringLiteral("Get"))
            << kAccessible << QString::fromLatin1(name));
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    QString nameOf(const Object &object) { return accessibleText(object, "Name"); }

    QList<Object> childrenOf(const Object &object) {
        const QDBusMessage reply = bus_.call(QDBusMessage::createMethodCall(
            object.service, object.path, kAccessible, QStringLiteral("GetChildren")));
        QList<Object> children;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return children;
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            children.append({service, path.path()});
        }
        list.endArray();
        return children;
    }

    // Depth first from the desktop, as a reader's object navigation finds it.
    std::optional<Object> find(const Object &from, const QString &name, int depth = 0) {
        if (depth > 0 && nameOf(from) == name)
            return from;
        if (depth > 30)
            return std::nullopt;
        for (const Object &child : childrenOf(from)) {
            if (auto found = find(child, name, depth + 1))
                return found;
        }
        return std::nullopt;
    }

    std::optional<Object> findNamed(const QString &name, const char *command) {
        const auto found =
            find({QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")},
                 name);
        if (!found)
            say(std::string("failed ") + command + ": no object named " + name.toStdString());
        return found;
    }

    // What a reader says of an object: its role, whether it is checked where it can be, and its
    // place among its siblings.
    void describe(const QString &name) {
        const auto found = findNamed(name, "object");
        if (!found)
            return;
        const QDBusMessage role = bus_.call(QDBusMessage::createMethodCall(
            found->service, found->path, kAccessible, QStringLiteral("GetRoleName")));
        QString roleName = role.arguments().value(0).toString();
        roleName.replace(QLatin1Char(' '), QLatin1Char('-'));
        const QDBusMessage states = bus_.call(QDBusMessage::createMethodCall(
            found->service, found->path, kAccessible, QStringLiteral("GetState")));
        QList<uint> words;
        states.arguments().value(0).value<QDBusArgument>() >> words;
        const auto has = [&](uint state) { return (words.value(state / 32) >> (state % 32)) & 1u; };
        // The numbers of AtspiStateType.
        const std::pair<uint, const char *> told[] = {
            {41, "checkable"}, {4, "checked"}, {8, "enabled"}, {12, "focused"}};
        std::string said;
        for (const auto &[state, stateName] : told) {
            if (has(state))
                said += (said.empty() ? "" : ",") + std::string(stateName);
        }
        const QDBusMessage index = bus_.call(QDBusMessage::createMethodCall(
            found->service, found->path, kAccessible, QStringLiteral("GetIndexInParent")));
        say("object " + roleName.toStdString() + ' ' + (said.empty() ? "-" : said) + ' '
            + std::to_string(index.arguments().value(0).toInt()));
    }

    void press(const QString &name) {
        const auto found = findNamed(name, "press");
        if (!found)
            return;
        const QDBusMessage count = bus_.call(
            QDBusMessage::createMethodCall(found->service, found->path, kProperties, QStringLiteral("Get"))
            << kAction << QStringLiteral("NActions"));
        const int actions = count.arguments().value(0).value<QDBusVariant>().variant().toInt();
        for (int i = 0; i < actions; ++i) {
            const QDBusMessage action = bus_.call(
                QDBusMessage::createMethodCall(found->service, found->path, kAction, QStringLiteral("GetName"))
                << i);
            const QString actionName = action.arguments().value(0).toString();
            if (actionName.compare(QLatin1String("press"), Qt::CaseInsensitive) != 0)
                continue;
            const QDBusMessage done = bus_.call(
                QDBusMessage::createMethodCall(found->service, found->path, kAction, QStringLiteral("DoAction"))
                << i);
            if (done.type() == QDBusMessage::ReplyMessage && done.arguments().value(0).toBool())
                say("press " + actionName.toStdString());
            else
                say("failed press " + done.errorMessage().toStdString());
            return;
        }
        say("failed press: " + name.toStdString() + " has no press action among "
            + std::to_string(actions));
    }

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
            const QByteArray line = commands_.left(end);
            const QList<QByteArray> words = line.split(' ');
            commands_.remove(0, end + 1);
            if (words.value(0) == "press")
                press(QString::fromUtf8(line.mid(6)));
            else if (words.value(0) == "object")
                describe(QString::fromUtf8(line.mid(7)));
            else if (words.size() == 2)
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
    bool names_ = false;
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
    ScreenReader reader(bus, app.arguments().contains(QStringLiteral("--names")));
    if (!reader.start())
        return 1;
    reader.say("ready");
    return app.exec();
}

#include "screen_reader.moc"
