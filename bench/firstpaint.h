#pragma once

class QWidget;

// Shows `window` and runs the event loop until it has been drawn for the first time (a
// paint event of the window or a box inside it, handled to its end). False on a hang.
bool showAndWaitForFirstPaint(QWidget& window);
