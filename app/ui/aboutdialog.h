#pragma once

#include <QDialog>
#include <QPixmap>
#include <QRect>
#include <QString>

// The About text, in this order: the version line (strings::VersionLine, with the
// project's version), an empty line, the terms of use continued by the sentence on who
// keeps the rights, an empty line, the ownership lines, an empty line, the other tools,
// an empty line, the contact lines.
QString aboutText();

// The About box (template 100): caption "About Dromble", Dromble's icon, an OK button
// (Enter and Escape close it too), the About text centred below, and the logo drawn
// at its own size above the text. In a font so small that the text's place would reach
// the logo, the text starts below the logo and the box is taller by as much. Runs modally
// with `exec`; the toolkit shows it centred over its owner.
class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* owner);

    // Where the logo is drawn: its own size, its top 10 pixels below the top of the client
    // area, centred across it.
    QRect logoRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QPixmap m_logo;
};
