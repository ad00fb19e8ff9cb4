#pragma once
// What screen readers are told about the backend's own widgets.

// Makes the status bars known as status bars, a form's window as a frame
// and a dialog-bordered form's window as a dialog. Called once, when the
// application object brings up Qt.
void InstallAccessibility();
