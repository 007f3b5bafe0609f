#include "ui/editor/EditorControls.h"

#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/toolkit/ControlFactory.h"

// Each factory creates the control as a child of the given parent; the registered names are those
// skins use.
void RegisterEditorControls() {
    RegisterControl(QStringLiteral("CSDLPlayerViewUI"), [](QWidget* parent) { return new CSDLPlayerViewUI(parent); });
    RegisterControl(QStringLiteral("CMediaEditControlUI"), [](QWidget* parent) { return new CMediaEditControlUI(parent); });
}
