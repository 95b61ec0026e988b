// The inline cache of a property instruction that names its property by a
// string on the stack. The record is the decoded code's, the machine's
// (vm/vm_name_cache.h); the runtime resolves it (JS_ResolveNameCache).
#pragma once

#include "vm/vm_name_cache.h"
