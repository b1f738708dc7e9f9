#pragma once
// A modal message to the user: a window when there is a display, else a line on
// standard error, so a headless run never waits for a click.

namespace plat {

enum class MessageBoxKind { kError, kWarning, kInformation };

// Shows `text` with the caption `title` (UTF-8; null counts as empty) and waits until
// the user closes it or a quit is requested (which closes it). When boxes are sent to
// standard error (SetMessageBoxesToStandardError, or SDL_VIDEODRIVER set to "dummy" or
// "offscreen"), once a quit signal has arrived, or when no window can be shown, writes
// "<title>: <text>" and a line feed to standard error instead; an error box writes that line
// in every case, once. True when a window was shown. The window belongs to a child process,
// so that a quit request can close it. Callable before and without any SDL initialisation.
bool ShowMessageBox(const char* title, const char* text, MessageBoxKind kind);

// Sends every later box to standard error (on) or lets boxes open windows again (off).
void SetMessageBoxesToStandardError(bool on);

// Closes the box that is showing, if any; callable from any thread.
void CloseShownMessageBox();

}  // namespace plat
