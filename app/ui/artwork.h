#pragma once

#include <QIcon>
#include <QPixmap>

// Dromble's icon (icon 128): the window icon and the About box's icon, with a 32 x 32 and
// a 16 x 16 image. Null when the images are missing from the program.
QIcon appIcon();

// Dromble's logo (bitmap 130), 99 x 64 pixels and opaque, drawn in the About box. Null
// when the image is missing from the program.
QPixmap logoBitmap();
