// The script table.
#pragma once

// Index of the script with exactly that name, -1 when there is none.
int Script_Find(const char* name);
