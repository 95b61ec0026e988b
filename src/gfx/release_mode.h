// Release mode: the built-ins with fast forms (ds_grid accessors, vertex
// writers) take their unchecked handlers; guarded keeps the checked ones.
#pragma once

void ReleaseMode_Set(bool guarded);
