#pragma once
// Registers the editor's own controls ("CSDLPlayerViewUI", "CMediaEditControlUI") with the
// toolkit's control factory, so that skins can name them.
void RegisterEditorControls();
