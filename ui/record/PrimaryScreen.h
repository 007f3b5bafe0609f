#pragma once
// The size of the screen an area is chosen on and recorded from (UI thread).
#include <QSize>

QSize PrimaryScreenSize();
