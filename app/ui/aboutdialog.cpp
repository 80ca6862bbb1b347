#include "app/ui/aboutdialog.h"

#include "app/ui/artwork.h"
#include "app/ui/controlids.h"
#include "app/ui/dialogunits.h"
#include "app/ui/strings.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int DialogWidth = 265;
constexpr int DialogHeight = 239;
// The logo's top edge, in pixels below the top of the client area. The About text keeps
// at least as far from the logo's bottom edge.
constexpr int LogoTop = 10;
// The icon keeps its own size, whatever room the template gives it.
constexpr int IconSize = 32;

} // namespace

QString aboutText()
{
    const QString paragraphBreak = QStringLiteral("\n\n");
    return QString::fromLatin1(strings::VersionLine) + paragraphBreak +
           QString::fromLatin1(strings::TermsOfUse) + QString::fromLatin1(strings::RightsReserved) +
           paragraphBreak + QString::fromLatin1(strings::Ownership) + paragraphBreak +
           QString::fromLatin1(strings::OtherTools) + paragraphBreak +
           QString::fromLatin1(strings::Contact);
}

AboutDialog::AboutDialog(QWidget* owner) : QDialog(owner), m_logo(logoBitmap())
{
    const DialogUnits units = dialogUnitsOf(font());
    setWindowTitle(QString::fromLatin1(strings::AboutCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The logo keeps its pixel size while dialog units follow the font: in a small font the
    // text's place would reach up into the logo. The text then moves down below the logo,
    // and the box grows by as much, so the text keeps all of its room.
    QRect textPlace = pixelRect(units, 8, 53, 248, 176);
    const int belowLogo = std::max(0, LogoTop + m_logo.height() + LogoTop - textPlace.top());
    textPlace.translate(0, belowLogo);
    setFixedSize(horizontalPixels(units, DialogWidth),
                 verticalPixels(units, DialogHeight) + belowLogo);

    auto* icon = new QLabel(this);
    icon->setPixmap(appIcon().pixmap(IconSize, IconSize));
    icon->setGeometry(horizontalPixels(units, 6), verticalPixels(units, 7), IconSize, IconSize);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(pixelRect(units, 227, 6, 32, 14));
    ok->setProperty(ControlIdProperty, ControlId::Close);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QLabel(aboutText(), this);
    text->setGeometry(textPlace);
    text->setProperty(ControlIdProperty, ControlId::AboutText);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text->setWordWrap(true);
}

QRect AboutDialog::logoRect() const
{
    return QRect(QPoint((width() - m_logo.width()) / 2, LogoTop), m_logo.size());
}

void AboutDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(logoRect().topLeft(), m_logo);
}
