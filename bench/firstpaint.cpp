#include "bench/firstpaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "bench/eventloop.h"

namespace {

constexpr std::chrono::seconds HangGuard{60};

// Notes the first paint event of a widget of one window.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget& window) : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && receiver->isWidgetType() &&
            static_cast<QWidget*>(receiver)->window() == &m_window) {
            m_painted = true;
        }
        return false;
    }

    bool painted() const { return m_painted; }

private:
    QWidget& m_window;
    bool m_painted = false;
};

} // namespace

bool showAndWaitForFirstPaint(QWidget& window)
{
    PaintWatch watch(window);
    window.show();
    // The round that delivered the paint event has ended when the loop looks again.
    return runUntil([&watch] { return watch.painted(); }, HangGuard);
}
