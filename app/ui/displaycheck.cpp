#include "app/ui/displaycheck.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QString>
#include <QtGlobal>

namespace {

struct HeldMessage {
    QtMsgType type;
    QString category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> held;

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

void holdOrFail(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        held.push_back({type, QString::fromLatin1(context.category), text});
        return;
    }
    // The platform plugin's own warning ("could not connect to display :1") says more
    // than the fatal message that follows it.
    QString reason = text.section(QLatin1Char('\n'), 0, 0);
    for (const HeldMessage& message : held) {
        if (message.category.startsWith(QLatin1String("qt.qpa"))) {
            reason = message.text.section(QLatin1Char('\n'), 0, 0);
            break;
        }
    }
    const std::string line = noDisplayLine(reason.toStdString());
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

std::optional<std::string> missingDisplayReason()
{
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM")) {
        return std::nullopt;
    }
    return std::string("neither DISPLAY nor WAYLAND_DISPLAY is set");
}

std::string noDisplayLine(const std::string& reason)
{
    return "dromble: cannot open a display: " + reason +
           "; to look names up in a terminal, give them as arguments (dromble --help)\n";
}

DisplayGuard::DisplayGuard()
{
    previousHandler = qInstallMessageHandler(holdOrFail);
}

DisplayGuard::~DisplayGuard()
{
    qInstallMessageHandler(previousHandler);
    std::vector<HeldMessage> messages;
    messages.swap(held);
    for (const HeldMessage& message : messages) {
        const QByteArray category = message.category.toLatin1();
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        qt_message_output(message.type, context, message.text);
    }
}
