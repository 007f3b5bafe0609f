#pragma once
// The program-wide look: the skin's style sheet, a font that has every Chinese glyph the
// skins use, and the window icon.
class QApplication;

// False when the style sheet is missing from the skins (the program still runs, unstyled).
bool ApplySkinStyle(QApplication& app);
