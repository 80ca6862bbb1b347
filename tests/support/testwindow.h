#pragma once

#include <vector>

#include <QObject>

#include "net/platform/message.h"

// Stands in for the main dialog: unpacks every posted message, keeps a copy and, unless
// told otherwise, routes it to dispatch as the dialog does.
class TestWindow final : public QObject {
public:
    bool event(QEvent* event) override;

    std::vector<PostedMessage> received;
    // False: messages are only recorded, to watch what reaches the window.
    bool route = true;
};
