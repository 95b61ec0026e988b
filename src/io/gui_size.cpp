#include "io/gui_size.h"

GuiSize g_guiSize;

void GuiSize_Reset() { g_guiSize = GuiSize{}; }
