#pragma once

#include <QVariant>
#include <QWidget>

#include "app/ui/controlids.h"

// The first box of type Box among `parent`'s children that carries the control id `id`;
// null when there is none.
template <class Box> Box* boxWithId(const QWidget& parent, int id)
{
    for (Box* box : parent.findChildren<Box*>()) {
        if (box->property(ControlIdProperty).toInt() == id) {
            return box;
        }
    }
    return nullptr;
}
