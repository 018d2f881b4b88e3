#pragma once
// The per-user profile store keeps the PKCS#11 session of the qualified
// certificate's profile open: when the store (home + "/.davuzudezprofiles.conf")
// exists and no line of it holds the key
// "\DALVON_KWALIFIKOWANY\PKCS11KEEPSESSIONOPEN[l]", the key is appended with
// " = 1". A missing store is left missing; one that holds the key is not
// touched.
void checkKeepSessionOpen();
