#include "tests/support/testwindow.h"

#include "net/routing.h"

bool TestWindow::event(QEvent* event)
{
    PostedMessage message;
    if (!unpackMessage(event, message)) {
        return QObject::event(event);
    }
    received.push_back(message);
    if (route) {
        routeMessage(message);
    }
    return true;
}
