// Registration of the "Ombu.." group; each family of the group adds its
// registration here as it lands.
#include "services/digest_functions.h"
#include "services/platform_services.h"

void InitOmbuFunctions() { Ombu_RegisterDigestFunctions(); }
