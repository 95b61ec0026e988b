// The timeline_* script functions.
#pragma once

void InitTimeLineFunctions();
