// The base64 and digest script functions of the "Ombu.." group.
#pragma once

// Registers base64_encode, base64_decode and the md5_ and sha1_ functions.
void Ombu_RegisterDigestFunctions();
