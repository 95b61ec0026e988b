// The dialogs of a display: SDL message boxes for messages, questions and the
// "Code Error" dialog, and small SDL windows of our own (a built-in bitmap
// font, text fields, buttons) for text and login queries, file names and
// every modeless dialog.
#pragma once

class PlatformDialogProvider;

// The provider of the display; null when there is no display.
PlatformDialogProvider* PlatformDialog_DisplayProvider();
