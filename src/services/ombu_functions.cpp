// Registration of the "Ombu.." group; each family of the group adds its
// registration here as it lands. Its last step registers the internal script
// functions of the script object runtime.
#include "script/js_functions.h"
#include "services/digest_functions.h"
#include "services/platform_services.h"

void InitOmbuFunctions() {
  Ombu_RegisterDigestFunctions();
  JS_RegisterInternalFunctions();
}
