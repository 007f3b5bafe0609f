#pragma once

// Corner of an overlay picture: 0 left top, 1 right top, 2 right bottom, 3 left bottom.
// Any other stored value means the first corner.
inline int ValidCorner(int position) { return position >= 0 && position <= 3 ? position : 0; }
